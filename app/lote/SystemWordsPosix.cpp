// The companion's words on POSIX systems: breaks are signals, named as the
// shell names them.

#include <csignal>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/Messages.h"

namespace vendrola::lote::system_words {
namespace {

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "sinal " + std::to_string(signal);
  }
}

}  // namespace

std::string Interrupted(int signal) {
  if (signal == kOutputClosedSignal) return Text(txt::kInterruptedOutputClosed);
  return FormatMessage(txt::kInterrupted, {SignalName(signal)});
}

std::string_view HelpOnBreaks() {
  return txt::kHelpOnSignals;
}

bool AsksForHelp(std::string_view) {
  // "/?" is a file name here.
  return false;
}

}  // namespace vendrola::lote::system_words
