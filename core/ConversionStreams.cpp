// The rows of the conversions, a band at a time (see ConversionStreams.h).

#include "core/ConversionStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/BmpWriter.h"
#include "core/Error.h"
#include "core/Messages.h"
#include "core/PixelColours.h"

namespace vendrola {
namespace {

size_t RowsPerBand(size_t stride) {
  return std::max<size_t>(1, kConversionBandBytes / stride);
}

}  // namespace

// ---- JPEG to BMP ------------------------------------------------------------

// Writes the decoded rows as the BMP file that the decoded picture saves
// to: a new bottom-up picture of 8 or 24 bits (MakeBlank's header, and for 8
// bits a 256-entry table starting with the library's colours), then its
// pixel array a band at a time. Decoding goes from the top, so the first
// band goes to the end of the file, and each band's rows into it in reverse.
void WriteDecodedBmp(JpegRowDecoder& decoder, FileWriter& out) {
  const DecodedFormat& f = decoder.Format();
  BitmapHeader header;
  header.width = f.width;
  header.height = f.height;
  header.bitCount = static_cast<uint16_t>(f.bitCount);
  std::vector<RgbQuad> table;
  if (f.bitCount == 8) {
    table.assign(256, RgbQuad{});
    std::copy(f.colours.begin(), f.colours.end(), table.begin());
  }
  const auto stride = static_cast<size_t>(StrideFor(f.width, f.bitCount));
  const auto rows =
      static_cast<size_t>(f.height);  // the decoder's cap keeps stride * rows in range
  const uint64_t pixelOffset = WriteBmpHeaders(header, table, stride * rows, out);

  const size_t bandRows = std::min(RowsPerBand(stride), rows);
  std::vector<uint8_t> band(bandRows * stride);
  std::vector<uint8_t*> rowStarts(bandRows);
  for (size_t top = 0; top < rows; top += bandRows) {
    const size_t count = std::min(bandRows, rows - top);
    // Fill bytes, and rows the decoder might not give, are zero.
    std::memset(band.data(), 0, count * stride);
    for (size_t i = 0; i < count; ++i) rowStarts[i] = band.data() + (count - 1 - i) * stride;
    decoder.ReadRows(std::span(rowStarts.data(), count));
    out.WriteAt(pixelOffset + (rows - top - count) * stride, band.data(), count * stride);
  }
  decoder.Finish();
}

// ---- BMP to JPEG ------------------------------------------------------------

namespace {

// A plain BMP file's rows, top first, read a band at a time from the file:
// a bottom-up file from its end backward. Bytes the file does not reach are
// zero, as in a loaded picture.
class BandReader {
 public:
  BandReader(InputFile& file, const BmpLayout& layout)
      : file_(file),
        layout_(layout),
        bandRows_(std::min(RowsPerBand(layout.stride), layout.rows)),
        band_(bandRows_ * layout.stride) {}

  // Row `row` counted from the top, valid until the next call.
  const uint8_t* Row(size_t row) {
    if (row < first_ || row >= first_ + count_) Load(row);
    const size_t inBand = row - first_;
    const bool topDown = layout_.header.height < 0;
    return band_.data() + (topDown ? inBand : count_ - 1 - inBand) * layout_.stride;
  }

 private:
  void Load(size_t top) {
    first_ = top;
    count_ = std::min(bandRows_, layout_.rows - top);
    const bool topDown = layout_.header.height < 0;
    const size_t firstStored = topDown ? top : layout_.rows - top - count_;
    const size_t offset = firstStored * layout_.stride;  // within the pixel array
    const size_t bytes = count_ * layout_.stride;
    size_t present = 0;
    if (offset < layout_.pixelBytes) {
      const size_t wanted = std::min(bytes, layout_.pixelBytes - offset);
      present = file_.ReadAt(layout_.pixelOffset + offset, std::span(band_.data(), wanted));
    }
    std::memset(band_.data() + present, 0, bytes - present);
  }

  InputFile& file_;
  const BmpLayout& layout_;
  size_t bandRows_;
  std::vector<uint8_t> band_;
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace

// Encodes the plain BMP file's rows as the whole picture would be encoded:
// 24-bit rows as they are, every other depth turned into true colour as
// ToTrueColour turns it, with the same caps and in the same order: the true
// colour picture must be one the program could hold, and a picture one row
// high fails as the encoder measures rows.
void EncodeBmpFile(InputFile& file, const BmpHead& head, FileWriter& out) {
  const BmpLayout& layout = head.layout;
  const int width = layout.header.width;
  const bool trueColour = layout.header.bitCount == 24;
  if (!trueColour && StrideFor(width, 24) * layout.rows > kMaxPixelBytes) ThrowOutOfMemory();
  if (layout.rows < 2) throw Error(std::string(msg::kScanLineOutOfRange));

  BandReader bands(file, layout);
  const PixelColours colours(layout.header, head.colourTable);
  std::vector<uint8_t> converted(trueColour ? 0 : static_cast<size_t>(width) * 3);
  const auto rowAt = [&](int row) -> const uint8_t* {
    const uint8_t* in = bands.Row(static_cast<size_t>(row));
    if (trueColour) return in;
    colours.RowToTrueColour(in, width, converted.data());
    return converted.data();
  };
  EncodeJpeg(width, static_cast<int>(layout.rows), kConvertedJpegQuality, rowAt, out);
}

}  // namespace vendrola
