// The system's error texts on POSIX systems: the C library's, in the
// language of the locale's messages, which the program may have set.

#include <system_error>

#include "core/Messages.h"

namespace vendrola {

std::string SystemErrorText(int code) {
  // strerror's text, but without strerror's shared buffer: several threads
  // may fail at once.
  return std::generic_category().message(code);
}

}  // namespace vendrola
