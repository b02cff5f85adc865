#pragma once

#include <optional>
#include <string>

#include "core/Trash.h"

namespace vendrola {

// The two ways a file converts.
enum class ConversionWay { JpegToBmp, BmpToJpeg };

// The way a file converts by the kind its extension names in the picture
// holder's table: a JPEG file to BMP, a BMP file to JPEG; nothing for a file
// of any other kind.
std::optional<ConversionWay> ConversionOf(const std::string& fileName);

// The converted file's name: the file's name with its extension changed to
// ".bmp" (from JPEG) or ".jpg" (from BMP).
std::string ConvertedName(const std::string& fileName, ConversionWay way);

// Converts the file the way given, whatever its extension, into the file of
// ConvertedName, and returns that name. The source is left in place. A
// converted file is never more readable than its source, and never takes
// its place: a target that is the source itself (the same name, or a link
// to it) is refused before anything is read or written.
std::string Convert(const std::string& fileName, ConversionWay way);

// Converts the JPEG file to a BMP file of the same name with the extension
// ".bmp" and returns that name; the source is left in place, for the caller
// to remove.
std::string JpgToBmp(const std::string& fileName);

// Converts the BMP file to a JPEG file of quality 100 under the same name with
// the extension ".jpg" and returns that name; the source is left in place. An
// empty BMP file gives an empty JPEG file.
std::string BmpToJpg(const std::string& fileName);

// What became of the source of a conversion of the converter window's.
struct PutAwaySource {
  // Where it is now: in the trash; else under `keptAs`, its own name or, for
  // a source that had to make room, a new one beside it.
  std::optional<TrashedFile> trashed;
  std::string keptAs;
  // Why it did not go into the trash.
  std::string why;
};

// The converter window's conversion: the file converts the way its button
// says, whatever its extension, and the source then goes into the trash
// (Trash.h), never deleted; where no trash takes it, it stays and the result
// says why. A source whose converted file takes its very name (a JPEG photo
// named x.bmp converted to BMP) makes room first, into the trash or, where
// there is none, to a free name beside it with its own kind's extension
// (x.jpg), and is converted from there; when the conversion then fails, it
// goes back to its name. A link to the source in the target's place is
// still refused.
PutAwaySource ConvertAndPutAway(const std::string& fileName, ConversionWay way);

}  // namespace vendrola
