#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/lote/Console.h"

namespace vendrola::lote {

// The console of the running program, the one place that knows how the
// system tells a terminal, turns its echo off, spells the program's texts
// and ends the program on a break. The shared policy is in
// SystemConsole.cpp; the system's calls in SystemConsolePosix.cpp and
// SystemConsoleWindows.cpp.
//
// From its making to its end, it alone owns every break: Ctrl+C, a hang-up
// and a plain kill (SIGINT, SIGHUP, SIGTERM; SIGQUIT too, which is never
// reported) on POSIX systems, the console's Ctrl+C, Ctrl+Break and closing
// on Windows (reported as SIGINT, SIGBREAK and SIGTERM). A break is taken on
// a thread of its own, which puts the echo back if a password prompt had
// turned it off, calls the report given to CatchInterruptions (if any), and
// ends the program as the break would have: 128 plus the signal's number
// for a calling shell, STATUS_CONTROL_C_EXIT on Windows. As the report runs
// on an ordinary thread, it may take locks and print.
//
// On Windows, while it lives, what the program writes to standard output
// and standard error in UTF-8 reaches a console as the characters meant
// (through WriteConsoleW), and the console's code pages stay as they were;
// output to a file or a pipe is in the console's output code page while
// the program has a console, and stays UTF-8 bytes when it has none. On
// POSIX systems the system's error texts follow the locale's language.
class SystemConsole final : public Console {
 public:
  SystemConsole();
  ~SystemConsole() override;
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  bool InputIsTerminal() const override;
  bool ErrorIsTerminal() const override;
  std::optional<std::string> ReadHiddenLine(const std::string& prompt) override;
  void CatchInterruptions(std::function<void(int signal)> report) override;

  // The program's arguments (without its name) in UTF-8, as it takes every
  // file name: on Windows from the UTF-16 command line, which spells names
  // that the ANSI code page of argv cannot.
  static std::vector<std::string> Arguments(int argc, char** argv);

 private:
  struct Output;
  std::unique_ptr<Output> output_;
};

}  // namespace vendrola::lote
