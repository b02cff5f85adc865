#pragma once

// Reduced pictures of picture files for the open dialog's preview, and the
// preview itself: which kinds are read reduced, within which caps, and the
// size the dialog shows beside the picture.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/BitmapPicture.h"
#include "core/Graphic.h"

namespace vendrola {

class InputFile;
class JpegPicture;

// A reduced picture of a BMP file for a preview in a box of `boxWidth` x
// `boxHeight` pixels. A picture that fits the box, and a run-length coded
// one, is read whole, as BitmapPicture::OpenBmp reads it. A larger plain
// picture becomes a 24-bit picture of the size that fits the box, its
// proportions kept, each of its pixels the source pixel under its centre;
// only the rows it takes are read, so that a large photo costs little more
// than the box. Rows missing from a short file stay black. Raises the
// reader's messages for a file it refuses.
BitmapPicture DecodeBmpThumbnail(InputFile& file, int boxWidth, int boxHeight);

// A reduced picture of JPEG data for a preview in a box of `boxWidth` x
// `boxHeight` pixels: decoded by the library at the smallest of its scales
// 1/8 to 8/8 at which it still fills the box as shown there, its
// proportions kept, so that a large photo costs little more than the box.
// Colour files give 24 bits, grayscale files 8. A file whose full-size
// picture would take more than kMaxPreviewedBytes, or whose decoding would
// need more library memory than that, fails with the out-of-memory message;
// anything else that does not decode fails as decoding does. From an open
// file (read in pieces), from data in memory, or from a JPEG picture (from
// the file it was opened from, or from its data).
BitmapPicture DecodeJpegThumbnail(InputFile& file, int boxWidth, int boxHeight);
BitmapPicture DecodeJpegThumbnail(std::span<const uint8_t> data, int boxWidth, int boxHeight);
BitmapPicture DecodeJpegThumbnail(const JpegPicture& jpeg, int boxWidth, int boxHeight);

// What the preview shows of a file: the graphic, and the size of the file's
// own picture.
struct PreviewPicture {
  std::unique_ptr<Graphic> graphic;  // nothing: no preview
  int width = 0;
  int height = 0;
};

// The preview of a file, made to be shown in a box of `boxWidth` x
// `boxHeight` device pixels; no graphic when the file's extension names no
// kind the picture holder knows, or when the file is too large to preview.
// A preview is cheap or not made, and never holds a second full-size copy
// of a large photo (the one the dialog is about to open): a JPEG photo
// becomes a reduced bitmap picture, decoded from the file as it is read, a
// piece at a time; a BMP picture larger than the box is read reduced, from
// the rows it shows; a BMP file above kMaxPreviewedBytes of pixels is not
// previewed, decided from its header and size alone. Other kinds load as
// the holder loads them. Raises what reading raises.
PreviewPicture DecodePreview(const std::string& fileName, int boxWidth, int boxHeight);

}  // namespace vendrola
