#pragma once

// What the tests of each system's words share: a run of the companion in
// process, with no console.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/lote/Lote.h"

namespace vendrola::lote::test {

struct WordsOutcome {
  int status;
  std::string out;
  std::string err;
};

inline WordsOutcome RunWithoutConsole(const std::vector<std::string>& args) {
  class NoConsole final : public Console {
   public:
    bool InputIsTerminal() const override { return false; }
    bool ErrorIsTerminal() const override { return false; }
    std::optional<std::string> ReadHiddenLine(const std::string&) override { return std::nullopt; }
  } console;
  std::istringstream in;
  std::ostringstream out, err;
  const int status = RunLote(args, in, out, err, console);
  return {status, out.str(), err.str()};
}

}  // namespace vendrola::lote::test
