// The first two stages of reading a BMP file: its header fields, checked for
// what the program can read at all, and the layout worked out from them,
// checked against the caps and placed within the file.

#include <algorithm>
#include <cerrno>

#include "core/BmpReader.h"
#include "core/Error.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

[[noreturn]] void NotValid() {
  throw Error(std::string(msg::kBitmapNotValid));
}

// Little-endian reads from a file's first bytes that refuse to run past the
// end of the file; skipped bytes need only be in the file, read ones also
// among the bytes at hand.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> start, uint64_t fileSize)
      : start_(start.first(static_cast<size_t>(std::min<uint64_t>(start.size(), fileSize)))),
        fileSize_(fileSize) {}
  uint64_t Position() const { return pos_; }
  void Need(uint64_t n) const {
    if (n > fileSize_ - pos_) ThrowReadError();
  }
  void Skip(uint64_t n) {
    Need(n);
    pos_ += n;
  }
  uint8_t U8() {
    Need(1);
    if (pos_ >= start_.size()) ThrowReadError();
    return start_[static_cast<size_t>(pos_++)];
  }
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | uint32_t{U16()} << 16;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

 private:
  std::span<const uint8_t> start_;
  uint64_t fileSize_;
  uint64_t pos_ = 0;
};

bool AcceptedFormat(const BitmapHeader& h) {
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  const bool topDown = h.height < 0;
  switch (h.compression) {
    case kCompressionNone:
      return true;
    case kCompressionBitFields:
      return h.bitCount == 16 || h.bitCount == 32;
    case kCompressionRle8:
      return h.bitCount == 8 && !topDown;
    case kCompressionRle4:
      return h.bitCount == 4 && !topDown;
    default:
      return false;
  }
}

bool MasksFollowHeader(const BmpFields& f) {
  return f.headerSize == kInfoHeaderBytes && f.header.compression == kCompressionBitFields;
}
}  // namespace

BmpFields BmpReader::ReadFields(std::span<const uint8_t> start, uint64_t fileSize) {
  ByteReader in(start, fileSize);
  BmpFields f;
  BitmapHeader& h = f.header;

  in.Need(kFileHeaderBytes);
  if (in.U8() != 'B' || in.U8() != 'M') NotValid();
  in.Skip(8);  // file size and reserved fields, not used
  f.pixelOffset = in.U32();

  f.headerSize = in.U32();
  if (f.headerSize == kCoreHeaderBytes) {
    h.headerKind = HeaderKind::Core;
    h.width = in.U16();
    h.height = in.U16();
    f.planes = in.U16();
    h.bitCount = in.U16();
  } else if (f.headerSize >= kInfoHeaderBytes) {
    h.headerKind = HeaderKind::Info;
    in.Need(f.headerSize - 4);
    const uint64_t headerEnd = uint64_t{kFileHeaderBytes} + f.headerSize;
    h.width = in.I32();
    h.height = in.I32();
    f.planes = in.U16();
    h.bitCount = in.U16();
    h.compression = in.U32();
    f.imageSize = in.U32();
    h.xPelsPerMeter = in.I32();
    h.yPelsPerMeter = in.I32();
    h.coloursUsed = in.U32();
    h.coloursImportant = in.U32();
    // Later header versions carry the masks in the header itself; a header
    // too short for them leaves the missing ones zero.
    for (uint32_t* mask : {&h.redMask, &h.greenMask, &h.blueMask}) {
      if (in.Position() + 4 > headerEnd) break;
      *mask = in.U32();
    }
    in.Skip(headerEnd - in.Position());
  } else {
    NotValid();
  }

  if (f.planes != 1) NotValid();
  if (h.width <= 0 || h.height == 0 || !AcceptedFormat(h)) NotValid();
  if (MasksFollowHeader(f)) {
    h.redMask = in.U32();
    h.greenMask = in.U32();
    h.blueMask = in.U32();
  }
  return f;
}

BmpLayout BmpReader::WorkOutLayout(const BmpFields& fields, uint64_t fileSize) {
  BmpLayout layout;
  const BitmapHeader& h = layout.header = fields.header;
  layout.runLength = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;

  // Sizes, checked in 64 bits before anything is allocated.
  layout.rows = h.height < 0 ? static_cast<size_t>(-static_cast<int64_t>(h.height))
                             : static_cast<size_t>(h.height);
  const uint64_t stride = StrideFor(h.width, h.bitCount);
  const uint64_t image = stride * layout.rows;  // both below 2^37: no overflow
  if (image > kMaxPixelBytes) ThrowOutOfMemory();
  layout.stride = static_cast<size_t>(stride);
  layout.imageBytes = static_cast<size_t>(image);

  const bool core = h.headerKind == HeaderKind::Core;
  layout.entrySize = core ? 3 : 4;
  uint64_t declared = h.coloursUsed;
  if (declared == 0 && h.bitCount <= 8) declared = uint64_t{1} << h.bitCount;
  if (core) declared = h.bitCount <= 8 ? uint64_t{1} << h.bitCount : 0;

  const uint64_t headersEnd =
      kFileHeaderBytes + uint64_t{fields.headerSize} + (MasksFollowHeader(fields) ? kMaskBytes : 0);
  const uint64_t tableEnd = headersEnd + declared * layout.entrySize;  // below 2^35
  layout.tableOffset = headersEnd;

  // How many bytes of pixels (or run-length codes) are read from where the
  // array starts: the header's image size, or the whole array when that is
  // 0; for run-length codes up to the end of the file.
  const uint64_t stream = layout.runLength        ? fields.imageSize
                          : fields.imageSize != 0 ? std::min<uint64_t>(fields.imageSize, image)
                                                  : image;
  // Writers often get the offset field wrong, so it is believed only where
  // it cannot lose data: past the headers, and with the array from there
  // either ending exactly at the end of the file, or lying wholly in the
  // file after the full colour table. Otherwise the array follows the full
  // table, where it lies in every well-formed file. (A run-length stream
  // of unknown length ends the file wherever it starts: that proves
  // nothing.)
  const uint64_t offset = fields.pixelOffset;
  const bool endsTheFile = stream != 0 && offset + stream == fileSize;
  const bool fitsAfterTable = offset >= tableEnd && offset + stream <= fileSize;
  if (offset >= headersEnd && (endsTheFile || fitsAfterTable)) {
    // Only the colour entries that fit before the pixels are kept.
    layout.pixelOffset = offset;
    declared = std::min<uint64_t>(declared, (offset - headersEnd) / layout.entrySize);
  } else {
    if (tableEnd > fileSize) ThrowReadError();
    layout.pixelOffset = tableEnd;
  }
  layout.tableEntries = static_cast<size_t>(std::min<uint64_t>(declared, kMaxColourTable));

  uint64_t available = fileSize - layout.pixelOffset;
  if (layout.runLength) {
    if (stream != 0) available = std::min(available, stream);
    available =
        std::min(available, BmpReader::RunLengthCap(static_cast<uint64_t>(h.width), layout.rows));
  } else {
    available = std::min(available, stream);
  }
  layout.pixelBytes = static_cast<size_t>(available);
  return layout;
}

}  // namespace vendrola
