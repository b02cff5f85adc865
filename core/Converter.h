#pragma once

#include <string>

namespace vendrola {

// Converts the JPEG file to a BMP file of the same name with the extension
// ".bmp" and returns that name. The source is left in place, for the caller
// to remove. A converted file is never more readable than its source, and
// never takes its place: a target that is the source itself (the same name,
// or a link to it) is refused before anything is read or written.
std::string JpgToBmp(const std::string& fileName);

// Converts the BMP file to a JPEG file of quality 100 under the same name with
// the extension ".jpg" and returns that name; the source is left in place. An
// empty BMP file gives an empty JPEG file.
std::string BmpToJpg(const std::string& fileName);

}  // namespace vendrola
