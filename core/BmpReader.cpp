#include "BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "Error.h"
#include "Messages.h"

namespace vendrola {
namespace {

[[noreturn]] void NotValid() {
  throw Error(std::string(msg::kBitmapNotValid));
}
[[noreturn]] void ShortRead() {
  throw Error(std::string(msg::kStreamReadError));
}

// Little-endian reads that refuse to run past the end of the data.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  size_t Position() const { return pos_; }
  void Need(size_t n) const {
    if (n > data_.size() - pos_) ShortRead();
  }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }
  uint16_t U16() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                       uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool AcceptedFormat(const BitmapHeader& h, bool topDown) {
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

[[noreturn]] void OutOfMemory() {
  throw Error(SystemErrorMessage(ENOMEM));
}

}  // namespace

BmpLayout BmpReader::ReadHeaders(std::span<const uint8_t> data) {
  ByteReader in(data);
  BmpLayout layout;
  BitmapHeader& h = layout.header;

  in.Need(14);
  if (data[0] != 'B' || data[1] != 'M') NotValid();
  in.Skip(10);
  const uint32_t fileOffset = in.U32();

  const uint32_t headerSize = in.U32();
  uint16_t planes = 0;
  uint32_t imageSize = 0;
  if (headerSize == 12) {
    h.headerKind = HeaderKind::Core;
    h.width = in.U16();
    h.height = in.U16();
    planes = in.U16();
    h.bitCount = in.U16();
    layout.entrySize = 3;
  } else if (headerSize >= 40) {
    h.headerKind = HeaderKind::Info;
    in.Need(headerSize - 4);
    const uint8_t* p = data.data() + in.Position();
    h.width = static_cast<int32_t>(LoadU32(p));
    h.height = static_cast<int32_t>(LoadU32(p + 4));
    planes = static_cast<uint16_t>(p[8] | p[9] << 8);
    h.bitCount = static_cast<uint16_t>(p[10] | p[11] << 8);
    h.compression = LoadU32(p + 12);
    imageSize = LoadU32(p + 16);
    h.xPelsPerMeter = static_cast<int32_t>(LoadU32(p + 20));
    h.yPelsPerMeter = static_cast<int32_t>(LoadU32(p + 24));
    h.coloursUsed = LoadU32(p + 28);
    h.coloursImportant = LoadU32(p + 32);
    if (headerSize > 40) {
      // Later header versions carry the masks in the header itself; a
      // header too short for them leaves the missing ones zero.
      uint32_t* masks[] = {&h.redMask, &h.greenMask, &h.blueMask};
      for (uint32_t i = 0; i < 3; ++i) {
        if (40 + 4 * i + 4 <= headerSize) *masks[i] = LoadU32(p + 36 + 4 * i);
      }
    }
    in.Skip(headerSize - 4);
  } else {
    NotValid();
  }

  if (planes != 1) NotValid();
  if (h.width <= 0 || h.height == 0 || !AcceptedFormat(h, h.height < 0)) NotValid();

  if (headerSize == 40 && h.compression == kCompressionBitFields) {
    h.redMask = in.U32();
    h.greenMask = in.U32();
    h.blueMask = in.U32();
  }
  const size_t headersEnd = in.Position();

  // Sizes, checked in 64 bits before anything is allocated.
  layout.rows = h.height < 0 ? static_cast<size_t>(-static_cast<int64_t>(h.height))
                             : static_cast<size_t>(h.height);
  const uint64_t stride = BitmapPicture::StrideFor(h.width, h.bitCount);
  const uint64_t image = stride * layout.rows;  // both below 2^37: no overflow
  if (image > kMaxPixelBytes) OutOfMemory();
  layout.stride = static_cast<size_t>(stride);
  layout.imageBytes = static_cast<size_t>(image);

  uint64_t declared = h.coloursUsed;
  if (declared == 0 && h.bitCount <= 8) declared = uint64_t{1} << h.bitCount;
  if (h.headerKind == HeaderKind::Core) declared = h.bitCount <= 8 ? uint64_t{1} << h.bitCount : 0;

  layout.tableOffset = headersEnd;
  if (fileOffset >= headersEnd && fileOffset <= data.size()) {
    // The file says where its pixels are: trust it, and keep only the
    // colour entries that fit before them.
    layout.pixelOffset = fileOffset;
    declared = std::min<uint64_t>(declared, (fileOffset - headersEnd) / layout.entrySize);
  } else {
    const uint64_t tableEnd = headersEnd + declared * layout.entrySize;
    if (tableEnd > data.size()) ShortRead();
    layout.pixelOffset = static_cast<size_t>(tableEnd);
  }
  layout.tableEntries = static_cast<size_t>(std::min<uint64_t>(declared, kMaxColourTable));
  in.Need(layout.tableEntries * layout.entrySize);

  size_t available = data.size() - layout.pixelOffset;
  if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
    if (imageSize != 0) available = std::min<size_t>(available, imageSize);
  } else {
    const size_t wanted = imageSize != 0 ? imageSize : layout.imageBytes;
    available = std::min({available, wanted, layout.imageBytes});
  }
  layout.pixelBytes = available;
  return layout;
}

void BmpReader::Decode(std::span<const uint8_t> data, BitmapPicture& picture,
                       std::vector<uint8_t>* file) {
  const BmpLayout layout = ReadHeaders(data);
  picture.header_ = layout.header;
  picture.stride_ = layout.stride;
  picture.rows_ = layout.rows;

  picture.colourTable_.resize(layout.tableEntries);
  const uint8_t* table = data.data() + layout.tableOffset;
  for (size_t i = 0; i < layout.tableEntries; ++i, table += layout.entrySize) {
    picture.colourTable_[i] = {table[0], table[1], table[2],
                               layout.entrySize == 4 ? table[3] : uint8_t{0}};
  }

  const std::span<const uint8_t> pixels = data.subspan(layout.pixelOffset, layout.pixelBytes);
  const uint32_t compression = layout.header.compression;
  const bool runLength = compression == kCompressionRle8 || compression == kCompressionRle4;
  try {
    if (file != nullptr && !runLength && layout.imageBytes >= file->size() / 2) {
      // The file's own buffer becomes the pixel array: its memory is already
      // in place, and moving the pixels down over the headers costs far
      // less than touching a fresh array of the same size.
      file->erase(file->begin(), file->begin() + static_cast<ptrdiff_t>(layout.pixelOffset));
      file->resize(layout.pixelBytes);
      file->resize(layout.imageBytes, 0);
      picture.pixels_ = std::move(*file);
    } else {
      // One pass over the array: the bytes the file has, then zeros for
      // the rows it does not reach.
      picture.pixels_.reserve(layout.imageBytes);
      if (!runLength) picture.pixels_.assign(pixels.begin(), pixels.end());
      picture.pixels_.resize(layout.imageBytes, 0);
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  if (runLength) {
    ExpandRle(pixels, layout.header.bitCount, static_cast<size_t>(layout.header.width), layout.rows,
              layout.stride, picture.pixels_.data());
    // The expanded picture is an ordinary uncompressed one; the file itself
    // is kept to be written back while nothing has changed.
    picture.header_.compression = kCompressionNone;
    if (file != nullptr) {
      picture.fileImage_ = std::move(*file);
    } else {
      picture.fileImage_.assign(data.begin(), data.end());
    }
  }
}

void ExpandRle(std::span<const uint8_t> stream, int bitCount, size_t width, size_t rows,
               size_t stride, uint8_t* pixels) {
  // Writes pixel x of the row `y` rows above the bottom.
  const auto put = [&](size_t x, size_t y, uint8_t value) {
    uint8_t* row = pixels + y * stride;
    if (bitCount == 8) {
      row[x] = value;
    } else {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | (value << 4));
    }
  };
  const auto nibble = [bitCount](uint8_t byte, size_t i) -> uint8_t {
    if (bitCount == 8) return byte;
    return (i & 1) ? (byte & 0x0F) : (byte >> 4);
  };

  size_t x = 0, y = 0, pos = 0;
  const size_t n = stream.size();
  while (pos + 2 <= n && y < rows) {
    const uint8_t count = stream[pos], code = stream[pos + 1];
    pos += 2;
    if (count != 0) {
      // Encoded run: `count` pixels alternating the value's halves (RLE4).
      if (count > width - x) return;
      for (size_t i = 0; i < count; ++i) put(x + i, y, nibble(code, i));
      x += count;
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of picture
      return;
    } else if (code == 2) {  // delta
      if (pos + 2 > n) return;
      const size_t dx = stream[pos], dy = stream[pos + 1];
      pos += 2;
      if (dx > width - x || dy >= rows - y) return;
      x += dx;
      y += dy;
    } else {
      // Absolute run of `code` pixels, padded to a 16-bit boundary.
      const size_t pixelCount = code;
      const size_t bytes = bitCount == 8 ? pixelCount : (pixelCount + 1) / 2;
      if (pixelCount > width - x || bytes > n - pos) return;
      for (size_t i = 0; i < pixelCount; ++i) {
        put(x + i, y, nibble(stream[pos + (bitCount == 8 ? i : i / 2)], i));
      }
      x += pixelCount;
      pos += (bytes + 1) & ~size_t{1};
    }
  }
}

}  // namespace vendrola
