/*
 * Writes a picture back as a BMP file. WriteBmp either replays the kept run-length file unchanged,
 * or writes the headers through WriteBmpHeaders followed by the pixel array. WriteBmpHeaders
 * gathers the file header, the info or core header, any masks and the colour table in a
 * HeaderBytes buffer, all little-endian, and returns the pixel offset it also wrote into the file
 * header.
 */
#include "core/BmpWriter.h"

#include <algorithm>

namespace vendrola {
namespace {

// Collects the headers in memory so that they go out in one write.
class HeaderBytes {
 public:
  // Low byte first; U32 builds on U16 the same way, so 0x12345678 goes out as 78 56 34 12.
  void U16(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Byte(uint8_t v) { bytes_.push_back(v); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

void WriteBmp(const BmpImage& picture, FileWriter& out) {
  // These bytes already hold the headers, so nothing else is written.
  if (!picture.fileImage.empty()) {
    // Nothing has touched the rows: the file goes back as it came.
    out.Write(picture.fileImage.data(), picture.fileImage.size());
    return;
  }
  if (picture.header.width == 0 || picture.rows == 0) return;
  WriteBmpHeaders(picture.header, picture.colourTable, picture.pixels.size(), out);
  out.Write(picture.pixels.data(), picture.pixels.size());
}

uint32_t WriteBmpHeaders(const BitmapHeader& h, const std::vector<RgbQuad>& table,
                         size_t imageBytes, FileWriter& out) {
  const bool core = h.headerKind == HeaderKind::Core;
  const uint32_t headerSize = core ? kCoreHeaderBytes : kInfoHeaderBytes;

  ColourMasks masks{h.redMask, h.greenMask, h.blueMask};
  const bool writeMasks = h.bitCount > 8 && h.compression == kCompressionBitFields;
  // A zero red mask is replaced by DefaultMasks for this bit count and compression.
  if (writeMasks && masks.red == 0) masks = DefaultMasks(h.bitCount, h.compression);
  const uint32_t maskBytes = writeMasks ? kMaskBytes : 0;

  size_t entries;
  if (core) {
    // A core header's table always has 2^bitCount entries for 8 bits or fewer, e.g. 16 for 4 bits;
    // entries past the held table are written as zeros below.
    entries = h.bitCount <= 8 ? size_t{1} << h.bitCount : 0;
  } else {
    entries = std::min(table.size(), kMaxColourTable);
  }
  const uint32_t entrySize = core ? 3 : 4;
  const uint32_t tableBytes = static_cast<uint32_t>(entries * entrySize);
  const uint32_t imageSize = static_cast<uint32_t>(imageBytes);
  // The pixel array follows directly after the headers, masks and table; the file size field adds
  // the image bytes to this.
  const uint32_t pixelOffset = kFileHeaderBytes + headerSize + maskBytes + tableBytes;

  HeaderBytes b;
  b.Byte('B');
  b.Byte('M');
  b.U32(pixelOffset + imageSize);
  b.U16(0);
  b.U16(0);
  b.U32(pixelOffset);
  if (core) {
    b.U32(kCoreHeaderBytes);
    // A core header holds 16-bit width and height, so only their low halves are written.
    b.U16(static_cast<uint32_t>(h.width) & 0xFFFF);
    b.U16(static_cast<uint32_t>(h.height) & 0xFFFF);
    b.U16(1);
    b.U16(h.bitCount);
  } else {
    b.U32(kInfoHeaderBytes);
    b.U32(static_cast<uint32_t>(h.width));
    b.U32(static_cast<uint32_t>(h.height));
    b.U16(1);
    b.U16(h.bitCount);
    b.U32(h.compression);
    b.U32(imageSize);
    b.U32(static_cast<uint32_t>(h.xPelsPerMeter));
    b.U32(static_cast<uint32_t>(h.yPelsPerMeter));
    // With a table written, the used-colours field is its entry count; otherwise the header's own
    // value.
    b.U32(entries != 0 ? static_cast<uint32_t>(entries) : h.coloursUsed);
    b.U32(h.coloursImportant);
  }
  if (writeMasks) {
    b.U32(masks.red);
    b.U32(masks.green);
    b.U32(masks.blue);
  }
  for (size_t i = 0; i < entries; ++i) {
    const RgbQuad c = i < table.size() ? table[i] : RgbQuad{};
    // Entries are stored blue, green, red; core entries drop the reserved byte, matching their
    // 3-byte size.
    b.Byte(c.blue);
    b.Byte(c.green);
    b.Byte(c.red);
    if (!core) b.Byte(c.reserved);
  }
  out.Write(b.Bytes().data(), b.Bytes().size());
  return pixelOffset;
}

}  // namespace vendrola
