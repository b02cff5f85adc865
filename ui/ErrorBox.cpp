/*
 * Turns a message into error-box text, converts it from system text to a QString, and shows it for
 * the window.
 */
#include "ui/ErrorBox.h"

#include "ui/Platform.h"

namespace vendrola {

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void ReportError(QWidget* window, const std::string& message) {
  ShowErrorBox(window, FromSystemText(ErrorBoxText(message)));
}

}  // namespace vendrola
