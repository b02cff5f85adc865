#pragma once

#include "core/BmpFormat.h"
#include "core/FileWriter.h"

namespace vendrola {

// Writes the picture as a BMP file: the file header, a 40-byte info header
// (or the 12-byte core header it was read with), masks for bit fields, the
// colour table, then the pixel array exactly as held. An empty picture
// writes nothing; one still holding its run-length coded file writes that.
void WriteBmp(const BmpImage& picture, FileWriter& out);

// Everything WriteBmp writes before the pixel array, for a picture with
// these header fields and colour table and `imageBytes` bytes of pixels.
// Returns how many bytes that is: where the pixel array starts.
uint32_t WriteBmpHeaders(const BitmapHeader& header, const std::vector<RgbQuad>& colourTable,
                         size_t imageBytes, FileWriter& out);

}  // namespace vendrola
