#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "BitmapPicture.h"

namespace vendrola {

// Where the parts of a BMP file lie, worked out once from its headers.
// Decoding trusts these numbers and nothing else.
struct BmpLayout {
  BitmapHeader header;
  size_t rows = 0;
  size_t stride = 0;
  size_t imageBytes = 0;    // stride * rows, at most kMaxPixelBytes
  size_t tableOffset = 0;   // first colour-table byte
  size_t tableEntries = 0;  // entries kept, at most kMaxColourTable
  size_t entrySize = 4;     // 3 for a core header
  size_t pixelOffset = 0;   // first pixel (or run-length) byte
  size_t pixelBytes = 0;    // bytes present from pixelOffset on
};

// Reads a BMP file in three stages: headers into a layout, colour table,
// then pixels (plain, or expanded from run-length codes).
class BmpReader {
 public:
  // Validates the headers; raises the user's message for a file it refuses.
  // `data` must not be empty.
  static BmpLayout ReadHeaders(std::span<const uint8_t> data);
  // Fills `picture` (which must be empty) from a non-empty file. When
  // `file` is given it holds `data` and may be taken over: its bytes become
  // the pixel array (or the kept run-length coded file) without a copy.
  static void Decode(std::span<const uint8_t> data, BitmapPicture& picture,
                     std::vector<uint8_t>* file = nullptr);
};

// Expands a run-length coded pixel stream (bit count 8 or 4) into a zeroed,
// bottom-up pixel array. Decoding stops where the stream ends, at its
// end-of-picture code, or at the first run or delta that would leave the
// picture; rows not reached stay zero.
void ExpandRle(std::span<const uint8_t> stream, int bitCount, size_t width, size_t rows,
               size_t stride, uint8_t* pixels);

}  // namespace vendrola
