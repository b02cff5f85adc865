#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vendrola::lote {

// What the companion needs to know of the console it runs in. The real one
// (SystemConsole) asks the system; tests give their own.
class Console {
 public:
  virtual ~Console() = default;
  // True when standard input is a terminal: the password is then asked for.
  virtual bool InputIsTerminal() const = 0;
  // True when standard error is a terminal: progress then rewrites one line.
  virtual bool ErrorIsTerminal() const = 0;
  // Shows the prompt and reads one line from the terminal without echoing
  // it; nothing at the end of input.
  virtual std::optional<std::string> ReadHiddenLine(const std::string& prompt) = 0;
  // From now on a signal that ends the program (Ctrl+C, a hang-up, a plain
  // kill) first calls `report`, on a thread of its own, and then ends the
  // program as the signal would have; an empty `report` says nothing. Where
  // nothing can be caught (as in tests) this does nothing.
  virtual void CatchInterruptions(std::function<void(int signal)> report) { (void)report; }
};

}  // namespace vendrola::lote
