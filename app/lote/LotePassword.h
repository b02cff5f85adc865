#pragma once

// The companion's password: where it is read from, and what it is worth.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "app/lote/Console.h"
#include "app/lote/LoteArguments.h"

namespace vendrola::lote {

// The longest password line read: far beyond any valid password (leading
// blanks and zeros aside), short enough that an endless source is no danger.
inline constexpr std::size_t kMaxPasswordLength = 4096;

// The password text, as the window's field would hold it: from the file of
// --senha-arquivo, asked for twice on a terminal, or the first line of `in`.
// An error carries the message for the user.
std::string ReadPassword(const Request& request, std::istream& in, Console& console);

// The refusal of a password line longer than kMaxPasswordLength.
std::string PasswordTooLong();

// The password's value, as the window converts it; a text that is no number
// is refused without being repeated.
uint32_t PasswordValue(const std::string& password);

// The warning for a password that leaves the photos as they are, or nearly.
std::optional<std::string_view> WeakPasswordWarning(uint32_t range);

}  // namespace vendrola::lote
