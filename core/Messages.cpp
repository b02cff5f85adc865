/*
 * Builds the text of user-facing messages: FormatMessage fills placeholders in order, ShownName
 * escapes control bytes of a user's text so it cannot break a message's line, and the error
 * helpers pass such text to Error.
 */
#include "core/Messages.h"

#include <cerrno>

#include "core/Error.h"

namespace vendrola {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A placeholder is filled only while arguments remain; once they run out, and for a '%' at the
    // end or before any other letter, the characters are copied as they are. The argument's text
    // is used unchanged for %d too.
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

namespace {

// The escape of a control byte, or nothing for one that has none of its own.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

void AppendOctal(std::string& out, unsigned char c) {
  out += '\\';
  // Three digits always suffice, as c >> 6 is at most 3: escape, 27, gives 0, 3, 3, so \033.
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    const bool c1 = c == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      AppendOctal(out, c);
      // Both bytes of the pair are escaped and the second is skipped, so 0xC2 0x9B shows as
      // \302\233; a 0xC2 before any other byte stays as it is.
      AppendOctal(out, static_cast<unsigned char>(name[++i]));
    } else if (c < 0x20 || c == 0x7F) {
      if (const char letter = EscapeLetter(c)) {
        out += '\\';
        out += letter;
      } else {
        AppendOctal(out, c);
      }
    } else {
      out += name[i];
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
