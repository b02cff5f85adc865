#pragma once

namespace vendrola::lote {

// Exit statuses: every file done; some file failed; nothing done at all
// (bad options, no password, no place for the outputs).
inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitNothingDone = 2;

}  // namespace vendrola::lote
