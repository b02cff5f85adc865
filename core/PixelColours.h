#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/BmpFormat.h"

namespace vendrola {

// Turns the pixels of one picture (its header and colour table) into
// 0xFFRRGGBB colours, whatever its depth: palette indices beyond the colour table are black; 16 and
// 32 bits go through their masks (the defaults when there are none).
class PixelColours {
 public:
  PixelColours(const BitmapHeader& header, std::span<const RgbQuad> table);

  // The colour of pixel `x` of a row as returned by ConstRow or RowStart.
  uint32_t At(const uint8_t* row, int x) const {
    switch (bitCount_) {
      case 1:
        return palette_[(row[x >> 3] >> (7 - (x & 7))) & 1];
      case 4:
        return palette_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      case 8:
        return palette_[row[x]];
      case 16:
        return FromMasked(uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8);
      case 24: {
        const uint8_t* p = row + 3 * x;
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      case 32: {
        const uint8_t* p = row + 4 * x;
        return FromMasked(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                          uint32_t(p[3]) << 24);
      }
      default:
        return 0xFF000000u;
    }
  }

  // Pixel `x` of a row as a 24-bit row holds it: blue, green, red at `out`.
  void PutTrueColour(const uint8_t* row, int x, uint8_t* out) const {
    const uint32_t c = At(row, x);
    out[0] = static_cast<uint8_t>(c);
    out[1] = static_cast<uint8_t>(c >> 8);
    out[2] = static_cast<uint8_t>(c >> 16);
  }
  // The first `width` pixels of a row as a 24-bit row.
  void RowToTrueColour(const uint8_t* row, int width, uint8_t* out) const {
    for (int x = 0; x < width; ++x, out += 3) PutTrueColour(row, x, out);
  }

 private:
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;  // the largest value the mask can hold, shifted down
  };
  static Channel MakeChannel(uint32_t mask);
  static uint32_t Scale(uint32_t value, const Channel& c) {
    if (c.max == 0) return 0;
    const uint64_t v = (value & c.mask) >> c.shift;
    return static_cast<uint32_t>((v * 255 + c.max / 2) / c.max);
  }
  uint32_t FromMasked(uint32_t value) const {
    return 0xFF000000u | Scale(value, red_) << 16 | Scale(value, green_) << 8 | Scale(value, blue_);
  }

  int bitCount_;
  std::array<uint32_t, 256> palette_{};
  Channel red_, green_, blue_;
};

// Source pixel `i` of `count` scaled pixels spread over `extent` source
// pixels: the one under the scaled pixel's centre. The preview and the
// picture view scale by nearest neighbour with it, up or down.
inline int SourceIndex(int i, int count, int extent) {
  return static_cast<int>((int64_t{2} * i + 1) * extent / (int64_t{2} * count));
}

}  // namespace vendrola
