/*
 * Precomputes a picture's palette and channel masks so that At converts pixels without rereading
 * the header.
 */
#include "core/PixelColours.h"

#include <bit>

namespace vendrola {

PixelColours::Channel PixelColours::MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  // A mask of 0xF800 gives shift 11 and max 31, so Scale maps 31 to 255.
  c.shift = std::countr_zero(mask);
  c.max = mask >> c.shift;
  return c;
}

PixelColours::PixelColours(const BitmapHeader& h, std::span<const RgbQuad> table)
    : bitCount_(h.bitCount) {
  palette_.fill(0xFF000000u);
  for (size_t i = 0; i < table.size() && i < palette_.size(); ++i) {
    palette_[i] =
        0xFF000000u | uint32_t(table[i].red) << 16 | uint32_t(table[i].green) << 8 | table[i].blue;
  }
  ColourMasks masks{h.redMask, h.greenMask, h.blueMask};
  // Header masks count only for bit-field pictures that set at least one.
  if (h.compression != kCompressionBitFields || (masks.red | masks.green | masks.blue) == 0) {
    masks = DefaultMasks(bitCount_, h.compression);
  }
  red_ = MakeChannel(masks.red);
  green_ = MakeChannel(masks.green);
  blue_ = MakeChannel(masks.blue);
}

}  // namespace vendrola
