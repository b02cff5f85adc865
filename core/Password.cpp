/*
 * Parses the password field's text into a 32-bit value, reporting any text it cannot take with the
 * invalid-integer message.
 */
#include "core/Password.h"

#include "core/Error.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
  const auto reject = [&text]() -> Error {
    return Error(FormatMessage(msg::kNotValidInteger, {text}));
  };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, an empty text or blanks alone are rejected.
  if (i == text.size()) throw reject();

  uint64_t value = 0;
  // Checked after each digit, so value never goes far past the limit and cannot overflow; hex
  // accepts any 32-bit pattern, decimal -2147483648 to 2147483647.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  for (; i < text.size(); ++i) {
    const int digit =
        hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) throw reject();
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > limit) throw reject();
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negated in unsigned arithmetic, which wraps: "-2147483648" gives 0x80000000, and "-$1" gives
  // 0xFFFFFFFF, that is -1.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

}  // namespace vendrola
