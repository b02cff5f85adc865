#pragma once

// What the save's POSIX files (SafeSavePosix.cpp, SafeSaveFilePosix.cpp)
// share: a held file's descriptor and the error of the last call.

#include <cerrno>
#include <cstdint>

#include "core/SafeSaveSystem.h"

namespace vendrola::sys {

inline int Fd(intptr_t native) {
  return static_cast<int>(native);
}

// errno, never 0: a call that failed without saying why is an I/O error.
inline Errno LastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace vendrola::sys
