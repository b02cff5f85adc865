#pragma once

// What SystemConsole.cpp asks of the system; SystemConsolePosix.cpp and
// SystemConsoleWindows.cpp each give all of it.

#include <string>
#include <vector>

namespace vendrola::lote::console_system {

// Starts the thread (or the console handler) that takes every break; it
// calls ReportBreak and then ends the program. Called once.
void WatchBreaks();

bool InputIsTerminal();
bool ErrorIsTerminal();

// Turns the echo of typed characters off on the terminal of standard
// input; false when it is not a terminal. ShowEcho puts back the state
// HideEcho found; a break in between puts it back too.
bool HideEcho();
void ShowEcho();

// The system's error texts in the user's language: on POSIX systems the C
// library's messages follow the locale's LC_MESSAGES, and only those (the
// program's numbers and parsing stay as they are); Windows gives its texts
// in the user's language already.
void UseUserLanguage();

// Standard output and standard error as the console shows the program's
// UTF-8 texts; a do-nothing where the terminal takes UTF-8 as it is. On
// Windows, a console gets the characters themselves, and a file or a pipe
// the bytes of the console's output code page while the program has a
// console (as "type", "more" and PowerShell read them back), UTF-8 when it
// has none. RestoreOutput undoes it.
void UseConsoleOutput();
void RestoreOutput();

std::vector<std::string> Arguments(int argc, char** argv);

// Standard output or standard error could not be written: takes a break, on
// the thread that takes the others, which calls ReportBreak with
// kOutputClosedSignal and ends the program with kExitOutputClosed. Returns
// at once.
void BreakForClosedOutput();

}  // namespace vendrola::lote::console_system

namespace vendrola::lote {

// Called on the break's own thread: the latest report, if any, runs.
void ReportBreak(int signal);

}  // namespace vendrola::lote
