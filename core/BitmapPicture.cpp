/*
 * Loads, saves, copies, blanks and converts a BitmapPicture, whose whole state is one BmpImage.
 * Files and byte spans go through BmpReader into that image, and saving writes it back through
 * WriteBmp, to a file or a byte buffer. Row access maps displayed rows to storage rows through
 * StorageRow.
 */
#include "core/BitmapPicture.h"

#include <cerrno>
#include <new>

#include "core/BmpReader.h"
#include "core/BmpWriter.h"
#include "core/Error.h"
#include "core/InputFile.h"
#include "core/LargeBlocks.h"
#include "core/Messages.h"
#include "core/PixelColours.h"
#include "core/SafeSave.h"

namespace vendrola {
void BitmapPicture::OpenBmp(const std::string& fileName) {
  // The picture is replaced only after BmpReader::Read returns, so a read that throws leaves the
  // old content.
  InputFile file(fileName);
  *this = BitmapPicture(BmpReader::Read(file));
}

void BitmapPicture::SaveBmp(const std::string& fileName, const SaveOptions& options) const {
  WriteFileSafely(
      fileName, [this](FileWriter& out) { WriteBmp(image_, out); }, options);
}

void BitmapPicture::LoadFromBytes(std::span<const uint8_t> data) {
  *this = BitmapPicture(BmpReader::Read(data));
}

std::vector<uint8_t> BitmapPicture::SaveToBytes() const {
  BytesWriter out;
  WriteBmp(image_, out);
  return std::move(out.bytes);
}

uint8_t* BitmapPicture::RowStart(int row) {
  // Once a row may be written, the kept run-length file could differ from the pixels, so it is
  // dropped before the range check.
  image_.fileImage.clear();
  image_.fileImage.shrink_to_fit();
  image_.header.coloursUsed = 0;
  image_.header.coloursImportant = 0;
  if (row < 0 || static_cast<size_t>(row) >= image_.rows) {
    throw Error(std::string(msg::kScanLineOutOfRange));
  }
  // For a bottom-up 6000 x 4000 picture at 24 bits, the stride is 18000, so row 0 starts at
  // storage row 3999, byte 3999 * 18000.
  return image_.pixels.data() + StorageRow(row) * image_.stride;
}

const uint8_t* BitmapPicture::ConstRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= image_.rows) {
    throw Error(std::string(msg::kScanLineOutOfRange));
  }
  return image_.pixels.data() + StorageRow(row) * image_.stride;
}

void BitmapPicture::CopyFrom(const BitmapPicture& source) {
  if (&source == this) return;
  try {
    const BmpImage& from = source.image_;
    // The copy gets an empty file image, so saving it codes the pixels afresh.
    image_ = BmpImage{from.header, from.colourTable, from.pixels, from.stride, from.rows, {}};
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

void BitmapPicture::MakeBlank(int bitCount, int width, int height,
                              std::span<const RgbQuad> colours) {
  BmpImage blank;
  if (width > 0 && height > 0) {
    const uint64_t stride = StrideFor(width, bitCount);
    // The size is checked in 64 bits before allocating.
    if (stride * static_cast<uint64_t>(height) > kMaxPixelBytes) {
      ThrowOutOfMemory();
    }
    blank.header.width = width;
    blank.header.height = height;
    blank.header.bitCount = static_cast<uint16_t>(bitCount);
    blank.stride = static_cast<size_t>(stride);
    blank.rows = static_cast<size_t>(height);
    if (bitCount <= 8) {
      // The table has 2^bitCount entries; colours beyond that are dropped, and unset entries stay
      // zero.
      blank.colourTable.assign(size_t{1} << bitCount, RgbQuad{});
      for (size_t i = 0; i < colours.size() && i < blank.colourTable.size(); ++i) {
        blank.colourTable[i] = colours[i];
      }
    }
    try {
      ZeroedLargeBlock(blank.pixels, blank.stride * blank.rows);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory();
    }
  }
  image_ = std::move(blank);
}

void BitmapPicture::ToTrueColour() {
  if (image_.header.bitCount == 24 || Empty()) return;
  BitmapPicture result;
  result.MakeBlank(24, Width(), Height(), {});
  result.image_.header.xPelsPerMeter = image_.header.xPelsPerMeter;
  result.image_.header.yPelsPerMeter = image_.header.yPelsPerMeter;
  // Each row is turned into 24-bit pixels through the old header and colour table.
  const PixelColours colours(image_.header, image_.colourTable);
  for (int row = 0; row < Height(); ++row) {
    colours.RowToTrueColour(ConstRow(row), Width(), result.RowStart(row));
  }
  *this = std::move(result);
}

}  // namespace vendrola
