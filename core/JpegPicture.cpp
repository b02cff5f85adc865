// The JPEG picture: a photo held as its file's name or data, decoded and
// encoded on demand through the JPEG library's part (JpegCodec.cpp).

#include "core/JpegPicture.h"

#include <algorithm>
#include <utility>

#include "core/InputFile.h"
#include "core/JpegCodec.h"
#include "core/LargeBlocks.h"
#include "core/SafeSave.h"

namespace vendrola {
namespace {

int defaultDecodedDepth = 24;

// The most data a JPEG picture with this header keeps in memory.
uint64_t MostKeptJpegBytes(const JpegHeader& header) {
  const uint64_t pictureBytes =
      BitmapPicture::StrideFor(header.width, header.grayscale ? 8 : 24) * uint64_t(header.height);
  return kJpegKeptPerPictureByte * std::min(pictureBytes, kMaxPixelBytes) + kJpegKeptAllowance;
}

// What the open file held when it was opened, once its header has been read:
// the rest of a file over the limit is never read.
std::vector<uint8_t> ReadKeptJpeg(InputFile& file, const JpegHeader& header) {
  if (file.Size() > MostKeptJpegBytes(header)) ThrowOutOfMemory();
  std::vector<uint8_t> data;
  OrOutOfMemory([&] { ZeroedLargeBlock(data, static_cast<size_t>(file.Size())); });
  data.resize(file.ReadAt(0, data));
  return data;
}

}  // namespace

JpegPicture::JpegPicture() : decodedDepth_(defaultDecodedDepth) {}

void JpegPicture::OpenJpeg(const std::string& fileName) {
  JpegHeader header;
  {
    InputFile file(fileName);
    header = ReadJpegHeader(file);
  }
  Take({}, OrOutOfMemory([&] { return fileName; }), header);
}

void JpegPicture::LoadFromFile(const std::string& fileName) {
  InputFile file(fileName);
  const JpegHeader header = ReadJpegHeader(file);
  Take(ReadKeptJpeg(file, header), {}, header);
}

void JpegPicture::LoadFromBytes(std::span<const uint8_t> data) {
  const JpegHeader header = ReadJpegHeader(data);
  if (data.size() > MostKeptJpegBytes(header)) ThrowOutOfMemory();
  Take(OrOutOfMemory([&] { return std::vector<uint8_t>(data.begin(), data.end()); }), {}, header);
}

void JpegPicture::Take(std::vector<uint8_t> data, std::string fileName, const JpegHeader& header) {
  data_ = std::move(data);
  fileName_ = std::move(fileName);
  header_ = header;
  bitmap_ = BitmapPicture();
  holdsBitmap_ = false;
}

void JpegPicture::SaveJpeg(const std::string& fileName, const SaveOptions& options) const {
  // The file is created before encoding, so that a target that cannot be
  // created is reported as such whatever the picture holds.
  WriteFileSafely(
      fileName,
      [this](FileWriter& out) {
        const std::vector<uint8_t>& data = Data();
        out.Write(data.data(), data.size());
      },
      options);
}

const std::vector<uint8_t>& JpegPicture::Data() const {
  if (!fileName_.empty()) {
    InputFile file(fileName_);
    data_ = ReadKeptJpeg(file, header_);
    fileName_.clear();
  }
  if (data_.empty() && holdsBitmap_ && !bitmap_.Empty()) {
    if (bitmap_.Header().bitCount == 24) {
      data_ = EncodeJpeg(bitmap_, quality_);
    } else {
      // Every other depth, palette pictures included, goes in as true colour.
      BitmapPicture trueColour;
      OrOutOfMemory([&] { trueColour.CopyFrom(bitmap_); });
      trueColour.ToTrueColour();
      data_ = EncodeJpeg(trueColour, quality_);
    }
  }
  return data_;
}

void JpegPicture::CopyFrom(const BitmapPicture& source) {
  OrOutOfMemory([&] { bitmap_.CopyFrom(source); });
  HoldBitmap();
}

void JpegPicture::CopyFrom(BitmapPicture&& source) {
  bitmap_ = std::move(source);
  HoldBitmap();
}

void JpegPicture::HoldBitmap() {
  holdsBitmap_ = true;
  data_.clear();
  fileName_.clear();
  header_ = JpegHeader();
}

int JpegPicture::Width() const {
  return holdsBitmap_ ? bitmap_.Width() : header_.width;
}
int JpegPicture::Height() const {
  return holdsBitmap_ ? bitmap_.Height() : header_.height;
}

void JpegPicture::SetJpegQuality(int quality) {
  quality_ = quality < 1 ? 1 : quality > 100 ? 100 : quality;
}

void JpegPicture::SetDecodedDepth(int bitCount) {
  decodedDepth_ = bitCount <= 8 ? 8 : 24;
}

int JpegPicture::DefaultDecodedDepth() {
  return defaultDecodedDepth;
}

void JpegPicture::SetDefaultDecodedDepth(int bitCount) {
  defaultDecodedDepth = bitCount <= 8 ? 8 : 24;
}

BitmapPicture JpegPicture::Decoded() const {
  BitmapPicture decoded;
  if (holdsBitmap_) {
    decoded.CopyFrom(bitmap_);
    return decoded;
  }
  // From its file, opened again and read in pieces, or from its data.
  if (fileName_.empty()) return DecodeJpeg(Data(), decodedDepth_);
  InputFile file(fileName_);
  return DecodeJpeg(file, decodedDepth_);
}

const BitmapPicture* JpegPicture::ShowAs(BitmapPicture& decoded) const {
  if (holdsBitmap_) return &bitmap_;
  decoded = Decoded();
  return &decoded;
}

void FixJpegDecodedDepth(int screenBitsPerPixel) {
  JpegPicture::SetDefaultDecodedDepth(screenBitsPerPixel <= 8 ? 8 : 24);
}

}  // namespace vendrola
