// The companion's words on Windows: breaks are what the user did at the
// console, and "/?" asks for help as with the system's own commands.

#include <csignal>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/Messages.h"

namespace vendrola::lote::system_words {

std::string Interrupted(int signal) {
  // The console's Ctrl+C, its Ctrl+Break, and its window closed (or the
  // session ended, which closes it), as SystemConsoleWindows.cpp reports
  // them.
  switch (signal) {
    case SIGINT:
      return Text(txt::kInterruptedByCtrlC);
    case SIGBREAK:
      return Text(txt::kInterruptedByCtrlBreak);
    case SIGTERM:
      return Text(txt::kInterruptedConsoleClosed);
    case kOutputClosedSignal:
      return Text(txt::kInterruptedOutputClosed);
    default:
      return FormatMessage(txt::kInterrupted, {"sinal " + std::to_string(signal)});
  }
}

std::string_view HelpOnBreaks() {
  return txt::kHelpOnConsoleBreaks;
}

bool AsksForHelp(std::string_view arg) {
  return arg == "/?";
}

}  // namespace vendrola::lote::system_words
