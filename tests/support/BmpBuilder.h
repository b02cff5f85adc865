#pragma once

// Builds small BMP files byte by byte for tests, and reads their fields.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vendrola::test {

class Bytes {
 public:
  Bytes& U8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& Fill(size_t n, uint8_t v) {
    data.insert(data.end(), n, v);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  size_t Size() const { return data.size(); }
  std::vector<uint8_t> data;
};

// A BMP file with an info header of `headerSize` bytes (40 or more), the
// given colour table (4 bytes an entry) and pixel bytes. The file header's
// offset field points right after the table unless `offset` is given.
struct InfoBmp {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  uint32_t imageSize = 0;
  int32_t xPels = 0;
  int32_t yPels = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
  std::vector<uint32_t> masks = {};  // written after a 40-byte header, or inside a longer one
  std::vector<uint32_t> table = {};  // 0x00RRGGBB entries
  std::vector<uint8_t> pixels = {};
  int64_t offset = -1;

  std::vector<uint8_t> Build() const {
    const bool masksAfter = headerSize == 40 && !masks.empty();
    const uint32_t tableStart = 14 + headerSize + (masksAfter ? 12 : 0);
    const uint32_t pixelStart = offset >= 0 ? static_cast<uint32_t>(offset)
                                            : tableStart + 4 * static_cast<uint32_t>(table.size());
    Bytes b;
    b.U8('B').U8('M').U32(pixelStart + static_cast<uint32_t>(pixels.size())).U32(0).U32(pixelStart);
    b.U32(headerSize).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U16(1);
    b.U16(bitCount).U32(compression).U32(imageSize).U32(static_cast<uint32_t>(xPels));
    b.U32(static_cast<uint32_t>(yPels)).U32(coloursUsed).U32(coloursImportant);
    if (headerSize > 40) {
      for (size_t i = 0; i < (headerSize - 40) / 4; ++i) b.U32(i < masks.size() ? masks[i] : 0);
    } else if (masksAfter) {
      for (uint32_t m : masks) b.U32(m);
    }
    for (uint32_t c : table) b.U32(c);
    while (b.Size() < pixelStart) b.U8(0xEE);  // a gap some writers leave
    b.Append(pixels);
    return b.data;
  }
};

// A BMP file with the 12-byte core header and 3-byte colour entries.
inline std::vector<uint8_t> CoreBmp(uint16_t width, uint16_t height, uint16_t bitCount,
                                    const std::vector<uint32_t>& table,
                                    const std::vector<uint8_t>& pixels) {
  const uint32_t pixelStart = 26 + 3 * static_cast<uint32_t>(table.size());
  Bytes b;
  b.U8('B').U8('M').U32(pixelStart + static_cast<uint32_t>(pixels.size())).U32(0).U32(pixelStart);
  b.U32(12).U16(width).U16(height).U16(1).U16(bitCount);
  for (uint32_t c : table) b.U8(c).U8(c >> 8).U8(c >> 16);
  b.Append(pixels);
  return b.data;
}

// Bytes 0, 1, 2, ... wrapping at 251, so that rows and fill bytes differ.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((start + i) % 251);
  return v;
}

// The 32-bit little-endian field at byte `at`.
inline uint32_t ReadU32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

}  // namespace vendrola::test
