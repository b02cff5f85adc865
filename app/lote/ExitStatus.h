#pragma once

namespace vendrola::lote {

// Exit statuses: every file done; some file failed; nothing done at all
// (bad options, no password, no place for the outputs).
inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitNothingDone = 2;

// An output that can no longer be written (standard error into a pipe whose
// reader is gone, as with "| head") stops the program as a break does. It
// is reported as SIGPIPE, which has this number on every system that has
// it, and ends the program with the status a shell gives a program that
// SIGPIPE ended, 128 + 13, without the signal ending it.
inline constexpr int kOutputClosedSignal = 13;
inline constexpr int kExitOutputClosed = 128 + kOutputClosedSignal;

}  // namespace vendrola::lote
