#include "core/BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "core/InputFile.h"
#include "core/LargeBlocks.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

// Where the reader takes its bytes from: a file on disk or bytes in memory.
class Source {
 public:
  virtual uint64_t Size() const = 0;
  // Fills `into` from `offset` on; fewer bytes only where the source ends.
  virtual size_t ReadAt(uint64_t offset, std::span<uint8_t> into) = 0;

 protected:
  ~Source() = default;
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  uint64_t Size() const override { return data_.size(); }
  size_t ReadAt(uint64_t offset, std::span<uint8_t> into) override {
    if (offset >= data_.size()) return 0;
    const size_t n = std::min<size_t>(into.size(), data_.size() - static_cast<size_t>(offset));
    std::copy_n(data_.begin() + static_cast<ptrdiff_t>(offset), n, into.begin());
    return n;
  }

 private:
  std::span<const uint8_t> data_;
};

class FileSource final : public Source {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  uint64_t Size() const override { return file_.Size(); }
  size_t ReadAt(uint64_t offset, std::span<uint8_t> into) override {
    return file_.ReadAt(offset, into);
  }

 private:
  InputFile& file_;
};

// Bytes a run-length coded file may hold beyond its stream (headers, table,
// a gap) and still be kept whole to be written back unchanged.
constexpr uint64_t kKeptFileSlack = 64 * 1024;

// The headers and the colour table of a non-empty source, and where its
// pixels lie.
BmpHead ReadHead(Source& source) {
  const uint64_t size = source.Size();
  uint8_t start[BmpReader::kFieldBytes];
  const size_t got = source.ReadAt(0, start);
  BmpHead head;
  head.layout = BmpReader::WorkOutLayout(BmpReader::ReadFields(std::span(start, got), size), size);
  const BmpLayout& layout = head.layout;
  uint8_t table[kMaxColourTable * 4];
  const std::span<uint8_t> entries(table, layout.tableEntries * layout.entrySize);
  if (source.ReadAt(layout.tableOffset, entries) != entries.size()) ThrowReadError();
  head.colourTable.resize(layout.tableEntries);
  for (size_t i = 0; i < layout.tableEntries; ++i) {
    const uint8_t* entry = table + i * layout.entrySize;
    head.colourTable[i] = {entry[0], entry[1], entry[2],
                           layout.entrySize == 4 ? entry[3] : uint8_t{0}};
  }
  return head;
}

BmpImage Decode(Source& source) {
  const uint64_t size = source.Size();
  if (size == 0) return {};
  BmpHead head = ReadHead(source);
  const BmpLayout& layout = head.layout;

  BmpImage image;
  image.header = layout.header;
  image.stride = layout.stride;
  image.rows = layout.rows;
  image.colourTable = std::move(head.colourTable);
  try {
    ZeroedLargeBlock(image.pixels, layout.imageBytes);
    if (!layout.runLength) {
      // Straight into the pixel array; rows the file does not reach stay zero.
      source.ReadAt(layout.pixelOffset, std::span(image.pixels).first(layout.pixelBytes));
      return image;
    }
    std::vector<uint8_t> streamBytes;
    std::span<const uint8_t> stream;
    if (size <= BmpReader::RunLengthCap(static_cast<uint64_t>(layout.header.width), layout.rows) +
                    kKeptFileSlack) {
      // The file is kept to be written back while nothing has changed, and
      // its stream is decoded in place.
      image.fileImage.resize(static_cast<size_t>(size));
      image.fileImage.resize(source.ReadAt(0, image.fileImage));
      stream = std::span<const uint8_t>(image.fileImage)
                   .subspan(std::min<size_t>(static_cast<size_t>(layout.pixelOffset),
                                             image.fileImage.size()));
      stream = stream.first(std::min(stream.size(), layout.pixelBytes));
    } else {
      streamBytes.resize(layout.pixelBytes);
      streamBytes.resize(source.ReadAt(layout.pixelOffset, streamBytes));
      stream = streamBytes;
    }
    ExpandRle(stream, layout.header.bitCount, static_cast<size_t>(layout.header.width), layout.rows,
              layout.stride, image.pixels.data());
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  // The expanded picture is an ordinary uncompressed one.
  image.header.compression = kCompressionNone;
  return image;
}

}  // namespace

BmpImage BmpReader::Read(std::span<const uint8_t> file) {
  MemorySource source(file);
  return Decode(source);
}

BmpImage BmpReader::Read(InputFile& file) {
  FileSource source(file);
  return Decode(source);
}

BmpHead BmpReader::ReadHead(InputFile& file) {
  if (file.Size() == 0) ThrowReadError();
  FileSource source(file);
  return vendrola::ReadHead(source);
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
