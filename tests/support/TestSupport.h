#pragma once

// What the tests of several areas share: the message an action raises, and
// the files of TestFiles.h.

#include <functional>
#include <string>

#include "core/Error.h"
#include "tests/support/TestFiles.h"

namespace vendrola::test {

// The message of the error `action` raises, or "(no error)".
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace vendrola::test
