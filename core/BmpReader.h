#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/BmpFormat.h"

namespace vendrola {

class InputFile;

// Where the parts of a BMP file lie, worked out once from its header fields.
// Decoding trusts these numbers and nothing else.
struct BmpLayout {
  BitmapHeader header;
  size_t rows = 0;
  size_t stride = 0;
  size_t imageBytes = 0;     // stride * rows, at most kMaxPixelBytes
  uint64_t tableOffset = 0;  // first colour-table byte
  size_t tableEntries = 0;   // entries kept, at most kMaxColourTable
  size_t entrySize = 4;      // 3 for a core header
  uint64_t pixelOffset = 0;  // first pixel (or run-length) byte
  size_t pixelBytes = 0;     // bytes to read from pixelOffset on
  bool runLength = false;
};

// What a BMP file says before its pixels: where everything lies, and the
// colour table.
struct BmpHead {
  BmpLayout layout;
  std::vector<RgbQuad> colourTable;
};

// Reads a BMP file in stages: the header fields, then the layout worked out
// from them (BmpHeaders.cpp), then the colour table, then the pixels (plain, or expanded from
// run-length codes). Every stage raises the user's message for a file it
// refuses. An empty file gives an empty image.
namespace BmpReader {

// The file's bytes in memory.
BmpImage Read(std::span<const uint8_t> file);
// A file on disk, read only as far as its headers, table and pixels go.
BmpImage Read(InputFile& file);
// Only the headers and the colour table of a non-empty file on disk, for
// callers that take the pixels from the file themselves.
BmpHead ReadHead(InputFile& file);

// How many of a file's first bytes hold every field ReadFields reads.
inline constexpr size_t kFieldBytes = kFileHeaderBytes + kInfoHeaderBytes + kMaskBytes;
// The file and picture headers (and masks) from the file's first bytes
// (`start`, at least kFieldBytes of them unless the file is shorter),
// checked for what the program can read at all.
BmpFields ReadFields(std::span<const uint8_t> start, uint64_t fileSize);
// Sizes checked against the caps, the colour table and the pixel array
// placed within a file of `fileSize` bytes.
BmpLayout WorkOutLayout(const BmpFields& fields, uint64_t fileSize);

// The most bytes a run-length stream may take for a picture: every pixel a
// run or delta of its own, every row an end-of-line code, and an
// end-of-picture code. Streams longer than any encoder writes would only
// cost time; decoding stops here.
constexpr uint64_t RunLengthCap(uint64_t width, uint64_t rows) {
  return rows * (4 * width + 2) + 2;
}

}  // namespace BmpReader

// Expands a run-length coded pixel stream (bit count 8 or 4) into a zeroed,
// bottom-up pixel array. Decoding stops where the stream ends, at its
// end-of-picture code, or at the first run or delta that would leave the
// picture; rows not reached stay zero.
void ExpandRle(std::span<const uint8_t> stream, int bitCount, size_t width, size_t rows,
               size_t stride, uint8_t* pixels);

}  // namespace vendrola
