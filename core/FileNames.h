#pragma once

#include <string>

namespace vendrola {

// A file name's extension with its dot: the part from the last "." that
// comes after the last "\", "/" or ":"; empty when there is none.
std::string ExtractFileExt(const std::string& fileName);

// The name with its extension replaced by `extension` (given with its dot),
// or with `extension` appended when it has none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// The text with A to Z in lower case and every other byte as it is, so that
// extensions compare alike whatever the user's language.
std::string AsciiLower(std::string s);

}  // namespace vendrola
