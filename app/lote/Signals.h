#pragma once

#include <functional>

namespace vendrola::lote {

// Takes Ctrl+C, hang-ups and plain kills (SIGINT, SIGHUP, SIGTERM) away from
// every thread and hands them to a thread of their own, started by the first
// call: it calls the latest `report` given, then ends the program as the
// signal would have, so that a calling shell sees the usual status (128 plus
// the signal's number). As the report runs on an ordinary thread, it may take
// locks and print. On Windows the console's Ctrl+C, Ctrl+Break and
// closing take their place, reported as SIGINT, SIGBREAK and SIGTERM, and
// the program ends with STATUS_CONTROL_C_EXIT.
void CatchBreakSignals(std::function<void(int signal)> report);

}  // namespace vendrola::lote
