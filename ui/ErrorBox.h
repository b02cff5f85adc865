#pragma once

#include <exception>
#include <string>

class QWidget;

namespace vendrola {

// The text the error box shows for an error's message: the message with a
// full stop added when its last character sorts after "." (so "Erro !"
// stays as it is, and "... is not a valid integer value" gains one).
std::string ErrorBoxText(const std::string& message);

// Shows an error that ended a command of `window` in the error box.
void ReportError(QWidget* window, const std::string& message);

// Runs one command of a window. Qt cannot carry an exception through its
// event loop, so every handler runs its work through here: an error that
// leaves the command ends it and is shown in the error box.
template <class Command>
void RunCommand(QWidget* window, Command&& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ReportError(window, error.what());
  }
}

}  // namespace vendrola
