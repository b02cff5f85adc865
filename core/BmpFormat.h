#pragma once

// The BMP file format as this program reads and writes it: header fields,
// compression values, limits and the rules every part of the program shares.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vendrola {

enum class HeaderKind { Info, Core };

// Values of the Compression header field that the program knows.
enum : uint32_t {
  kCompressionNone = 0,
  kCompressionRle8 = 1,
  kCompressionRle4 = 2,
  kCompressionBitFields = 3
};

inline constexpr uint32_t kFileHeaderBytes = 14;
inline constexpr uint32_t kCoreHeaderBytes = 12;
inline constexpr uint32_t kInfoHeaderBytes = 40;
// Red, green and blue masks, after a 40-byte header or inside a longer one.
inline constexpr uint32_t kMaskBytes = 12;

// The largest pixel array a picture may have, in bytes.
inline constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFF;
// The most colour-table entries a picture keeps.
inline constexpr size_t kMaxColourTable = 256;

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

// The header fields a bitmap picture carries, as read from its file.
struct BitmapHeader {
  int32_t width = 0;
  int32_t height = 0;  // positive: rows stored bottom-up; negative: top-down
  uint16_t bitCount = 0;
  uint32_t compression = kCompressionNone;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
  HeaderKind headerKind = HeaderKind::Info;
  bool operator==(const BitmapHeader&) const = default;
};

// Everything the file and info (or core) headers say, before any check.
struct BmpFields {
  uint32_t pixelOffset = 0;  // the file header's offset field
  uint32_t headerSize = 0;
  uint16_t planes = 0;
  uint32_t imageSize = 0;
  BitmapHeader header;
};

// A picture as the format holds it: header fields, colour table and the
// padded pixel rows in storage order; for a run-length coded file also the
// file itself, to be written back while nothing has changed.
struct BmpImage {
  BitmapHeader header;
  std::vector<RgbQuad> colourTable;
  std::vector<uint8_t> pixels;
  size_t stride = 0;
  size_t rows = 0;
  std::vector<uint8_t> fileImage;
};

// Row stride in bytes for a width and depth: rows are padded to 4 bytes.
constexpr uint64_t StrideFor(int64_t width, int bitCount) {
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32) * 4;
}

struct ColourMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};

// The masks 16 and 32 bit pixels stand for when a file gives none: 5-6-5
// for bit fields (what saving writes in place of missing masks), 5-5-5 for
// plain 16-bit pixels, 8-8-8 for 32 bits either way.
constexpr ColourMasks DefaultMasks(int bitCount, uint32_t compression) {
  if (bitCount != 16) return {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (compression == kCompressionBitFields) return {0xF800, 0x07E0, 0x001F};
  return {0x7C00, 0x03E0, 0x001F};
}

}  // namespace vendrola
