#pragma once

// The rows of the conversions between JPEG and BMP files, passed through a
// band of kConversionBandBytes at a time; the files written are byte for
// byte those of the whole picture's way: decoding the whole picture and
// saving it as a BMP file, or loading the whole BMP picture and encoding it.
// Converter.cpp chooses the way and makes the target; the fuzz targets
// check these against the whole picture's way.

#include <cstddef>

#include "core/BmpReader.h"
#include "core/FileWriter.h"
#include "core/InputFile.h"
#include "core/JpegCodec.h"

namespace vendrola {

// The most bytes of pixel rows a conversion holds at a time (at least one
// row): the picture passes through a band of this size, never held whole.
inline constexpr size_t kConversionBandBytes = size_t{1} << 20;

// The quality of every converted JPEG file.
inline constexpr int kConvertedJpegQuality = 100;

// Writes the rows of a started decoding as the BMP file the decoded picture
// saves to, and finishes the decoding: a new bottom-up picture of 8 or 24
// bits (for 8 a 256-entry table starting with the decoder's colours), its
// pixel array a band at a time, each band put at its place with WriteAt.
// Any picture height is written; the caller refuses what the whole
// picture's way refuses.
void WriteDecodedBmp(JpegRowDecoder& decoder, FileWriter& out);

// Encodes a BMP file that is not run-length coded, whose head has been read,
// as the whole picture's way encodes it: 24-bit rows as they are, every
// other depth turned into true colour, with that way's caps and errors in
// its order. The rows are read a band at a time, top first: a bottom-up
// file from its end backward.
void EncodeBmpFile(InputFile& file, const BmpHead& head, FileWriter& out);

}  // namespace vendrola
