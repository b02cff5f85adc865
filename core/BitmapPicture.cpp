#include "BitmapPicture.h"

#include <cerrno>
#include <new>

#include "BmpReader.h"
#include "BmpWriter.h"
#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "PixelColours.h"

namespace vendrola {
namespace {

// Collects written bytes in memory.
class VectorWriter final : public FileWriter {
 public:
  void Write(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  std::vector<uint8_t> bytes;
};

}  // namespace

uint64_t BitmapPicture::StrideFor(int64_t width, int bitCount) {
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32) * 4;
}

void BitmapPicture::OpenBmp(const std::string& fileName) {
  std::vector<uint8_t> file = ReadWholeFile(fileName);
  BitmapPicture loaded;
  if (!file.empty()) BmpReader::Decode(file, loaded, &file);
  *this = std::move(loaded);
}

void BitmapPicture::SaveBmp(const std::string& fileName) const {
  WriteFileSafely(fileName, [this](FileWriter& out) { WriteBmp(*this, out); });
}

void BitmapPicture::LoadFromBytes(std::span<const uint8_t> data) {
  BitmapPicture loaded;
  if (!data.empty()) BmpReader::Decode(data, loaded);
  *this = std::move(loaded);
}

std::vector<uint8_t> BitmapPicture::SaveToBytes() const {
  VectorWriter out;
  WriteBmp(*this, out);
  return std::move(out.bytes);
}

uint8_t* BitmapPicture::RowStart(int row) {
  fileImage_.clear();
  fileImage_.shrink_to_fit();
  header_.coloursUsed = 0;
  header_.coloursImportant = 0;
  if (row < 0 || static_cast<size_t>(row) >= rows_) {
    throw Error(std::string(msg::kScanLineOutOfRange));
  }
  return pixels_.data() + StorageRow(row) * stride_;
}

const uint8_t* BitmapPicture::ConstRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_) {
    throw Error(std::string(msg::kScanLineOutOfRange));
  }
  return pixels_.data() + StorageRow(row) * stride_;
}

void BitmapPicture::CopyFrom(const BitmapPicture& source) {
  if (&source == this) return;
  header_ = source.header_;
  colourTable_ = source.colourTable_;
  pixels_ = source.pixels_;
  stride_ = source.stride_;
  rows_ = source.rows_;
  fileImage_.clear();
}

void BitmapPicture::MakeBlank(int bitCount, int width, int height,
                              std::span<const RgbQuad> colours) {
  BitmapPicture blank;
  if (width > 0 && height > 0) {
    const uint64_t stride = StrideFor(width, bitCount);
    if (stride * static_cast<uint64_t>(height) > kMaxPixelBytes) {
      throw Error(SystemErrorMessage(ENOMEM));
    }
    blank.header_.width = width;
    blank.header_.height = height;
    blank.header_.bitCount = static_cast<uint16_t>(bitCount);
    blank.stride_ = static_cast<size_t>(stride);
    blank.rows_ = static_cast<size_t>(height);
    if (bitCount <= 8) {
      blank.colourTable_.assign(size_t{1} << bitCount, RgbQuad{});
      for (size_t i = 0; i < colours.size() && i < blank.colourTable_.size(); ++i) {
        blank.colourTable_[i] = colours[i];
      }
    }
    try {
      blank.pixels_.assign(blank.stride_ * blank.rows_, 0);
    } catch (const std::bad_alloc&) {
      throw Error(SystemErrorMessage(ENOMEM));
    }
  }
  *this = std::move(blank);
}

void BitmapPicture::ToTrueColour() {
  if (header_.bitCount == 24 || Empty()) return;
  BitmapPicture result;
  result.MakeBlank(24, header_.width, Height(), {});
  result.header_.xPelsPerMeter = header_.xPelsPerMeter;
  result.header_.yPelsPerMeter = header_.yPelsPerMeter;
  const PixelColours colours(*this);
  for (int row = 0; row < Height(); ++row) {
    const uint8_t* in = ConstRow(row);
    uint8_t* out = result.RowStart(row);
    for (int x = 0; x < header_.width; ++x, out += 3) {
      const uint32_t c = colours.At(in, x);
      out[0] = static_cast<uint8_t>(c);
      out[1] = static_cast<uint8_t>(c >> 8);
      out[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  *this = std::move(result);
}

}  // namespace vendrola
