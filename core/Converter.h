#pragma once

#include <string>

namespace vendrola {

// Converts the JPEG file to a BMP file of the same name with the extension
// ".bmp" and returns that name. The source is left in place: the caller
// deletes it, unless it is the converted file itself (see SameFile).
std::string JpgToBmp(const std::string& fileName);

// Converts the BMP file to a JPEG file of quality 100 under the same name with
// the extension ".jpg" and returns that name; the source is left in place. An
// empty BMP file gives an empty JPEG file.
std::string BmpToJpg(const std::string& fileName);

// True when both names lead to one existing file, as when a JPEG file named
// x.bmp was converted over itself.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vendrola
