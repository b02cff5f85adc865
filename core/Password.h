#pragma once

#include <cstdint>
#include <string>

namespace vendrola {

// Converts the password field's text to a 32-bit signed integer: leading
// blanks, an optional sign, then decimal digits or a hexadecimal form
// ("$", "x", "X", "0x", "0X" and hex digits, taken as a 32-bit pattern).
// Nothing may follow the digits. Anything else raises
// "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);

}  // namespace vendrola
