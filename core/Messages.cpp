#include "core/Messages.h"

#include <cerrno>

#include "core/Error.h"

namespace vendrola {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string SystemErrorMessage(int code) {
  return FormatMessage(msg::kSystemError, {std::to_string(code), SystemErrorText(code)});
}

void ThrowOutOfMemory() {
  throw Error(SystemErrorMessage(ENOMEM));
}

void ThrowReadError() {
  throw Error(std::string(msg::kStreamReadError));
}

}  // namespace vendrola
