#pragma once

#include "core/BitmapPicture.h"

namespace vendrola {

class InputFile;

// A reduced picture of a BMP file for a preview in a box of `boxWidth` x
// `boxHeight` pixels. A picture that fits the box, and a run-length coded
// one, is read whole, as BitmapPicture::OpenBmp reads it. A larger plain
// picture becomes a 24-bit picture of the size that fits the box, its
// proportions kept, each of its pixels the source pixel under its centre;
// only the rows it takes are read, so that a large photo costs little more
// than the box. Rows missing from a short file stay black. Raises the
// reader's messages for a file it refuses.
BitmapPicture DecodeBmpThumbnail(InputFile& file, int boxWidth, int boxHeight);

}  // namespace vendrola
