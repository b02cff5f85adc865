#pragma once

#include <stdexcept>
#include <string>

namespace vendrola {

// The one error type of the program. Its text is the message the user sees,
// word for word; the window layer adds nothing but the closing full stop.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vendrola
