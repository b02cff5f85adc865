#pragma once

#include "Lote.h"

namespace vendrola::lote {

// The console of the running program: the only place that knows how the
// system tells a terminal and turns its echo off.
class SystemConsole final : public Console {
 public:
  SystemConsole();
  bool InputIsTerminal() const override;
  bool ErrorIsTerminal() const override;
  std::optional<std::string> ReadHiddenLine(const std::string& prompt) override;
  void CatchInterruptions(std::function<void(int signal)> report) override;
};

}  // namespace vendrola::lote
