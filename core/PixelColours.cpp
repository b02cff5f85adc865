#include "PixelColours.h"

#include <bit>

namespace vendrola {

PixelColours::Channel PixelColours::MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.max = mask >> c.shift;
  return c;
}

PixelColours::PixelColours(const BitmapPicture& picture) : bitCount_(picture.Header().bitCount) {
  palette_.fill(0xFF000000u);
  const auto& table = picture.ColourTable();
  for (size_t i = 0; i < table.size() && i < palette_.size(); ++i) {
    palette_[i] =
        0xFF000000u | uint32_t(table[i].red) << 16 | uint32_t(table[i].green) << 8 | table[i].blue;
  }
  const BitmapHeader& h = picture.Header();
  uint32_t r, g, b;
  if (h.compression == kCompressionBitFields && (h.redMask | h.greenMask | h.blueMask) != 0) {
    r = h.redMask, g = h.greenMask, b = h.blueMask;
  } else if (h.compression == kCompressionBitFields) {
    // No masks at all: the ones saving writes in their place.
    r = bitCount_ == 16 ? 0xF800 : 0xFF0000, g = bitCount_ == 16 ? 0x07E0 : 0xFF00,
    b = bitCount_ == 16 ? 0x001F : 0xFF;
  } else {
    r = bitCount_ == 16 ? 0x7C00 : 0xFF0000, g = bitCount_ == 16 ? 0x03E0 : 0xFF00,
    b = bitCount_ == 16 ? 0x001F : 0xFF;
  }
  red_ = MakeChannel(r);
  green_ = MakeChannel(g);
  blue_ = MakeChannel(b);
}

}  // namespace vendrola
