#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Graphic.h"

namespace vendrola {

class JpegPicture;

enum class HeaderKind { Info, Core };

// Values of the Compression header field that the program knows.
enum : uint32_t {
  kCompressionNone = 0,
  kCompressionRle8 = 1,
  kCompressionRle4 = 2,
  kCompressionBitFields = 3
};

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

// The header fields a bitmap picture carries, as read from its file.
struct BitmapHeader {
  int32_t width = 0;
  int32_t height = 0;  // positive: rows stored bottom-up; negative: top-down
  uint16_t bitCount = 0;
  uint32_t compression = kCompressionNone;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
  HeaderKind headerKind = HeaderKind::Info;
  bool operator==(const BitmapHeader&) const = default;
};

// The largest pixel array a picture may have, in bytes.
inline constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFF;
// The most colour-table entries a picture keeps.
inline constexpr size_t kMaxColourTable = 256;

// The in-memory device-independent bitmap: header fields, colour table and
// the padded pixel rows, kept byte for byte (row fill bytes included) from
// loading to saving.
class BitmapPicture : public Graphic {
 public:
  BitmapPicture() = default;
  BitmapPicture(const BitmapPicture&) = default;
  BitmapPicture& operator=(const BitmapPicture&) = default;
  // Moving hands the pixel array over without copying it.
  BitmapPicture(BitmapPicture&&) noexcept = default;
  BitmapPicture& operator=(BitmapPicture&&) noexcept = default;

  // Replaces the picture by the BMP file's content. The old content stays
  // when reading fails.
  void OpenBmp(const std::string& fileName);
  // Writes the picture as a BMP file. The target is replaced only once the
  // new file is complete; an empty picture gives a 0-byte file.
  void SaveBmp(const std::string& fileName) const;

  // The same as OpenBmp and SaveBmp, on bytes in memory.
  void LoadFromBytes(std::span<const uint8_t> data);
  std::vector<uint8_t> SaveToBytes() const;

  void LoadFromFile(const std::string& fileName) override { OpenBmp(fileName); }
  void SaveToFile(const std::string& fileName) const override { SaveBmp(fileName); }

  int Width() const override { return header_.width; }
  // The number of rows, whatever the storage order.
  int Height() const override { return static_cast<int>(rows_); }

  // The first byte of row `row`, counted from the top as displayed. Every
  // call, also one that fails, counts as a change of the picture: it drops
  // the file kept from a run-length coded load and clears the colour counts.
  uint8_t* RowStart(int row);

  // Read-only view of a row for drawing and converting; not a change.
  const uint8_t* ConstRow(int row) const;

  void CopyFrom(const BitmapPicture& source);
  // Makes the picture the JPEG picture's decoded image (or a copy of the
  // bitmap it holds). Defined beside the JPEG picture, with the JPEG library.
  void CopyFrom(const JpegPicture& source);
  // Converts to 24 bits per pixel, bottom-up, keeping what each pixel shows.
  void ToTrueColour();
  // A new bottom-up picture of 8 or 24 bits, info header, no compression;
  // for 8 bits a 256-entry table starting with `colours`.
  void MakeBlank(int bitCount, int width, int height, std::span<const RgbQuad> colours);

  const BitmapHeader& Header() const { return header_; }
  const std::vector<RgbQuad>& ColourTable() const { return colourTable_; }
  std::span<const uint8_t> Pixels() const { return pixels_; }
  size_t Stride() const { return stride_; }
  bool TopDown() const { return header_.height < 0; }
  // True while the picture still holds the run-length coded file it came from.
  bool HoldsFileImage() const { return !fileImage_.empty(); }
  std::span<const uint8_t> FileImage() const { return fileImage_; }

  // Row stride in bytes for a width and depth: rows are padded to 4 bytes.
  static uint64_t StrideFor(int64_t width, int bitCount);

 private:
  size_t StorageRow(int row) const {
    return header_.height < 0 ? static_cast<size_t>(row) : rows_ - 1 - static_cast<size_t>(row);
  }

  BitmapHeader header_;
  std::vector<RgbQuad> colourTable_;
  std::vector<uint8_t> pixels_;
  size_t stride_ = 0;
  size_t rows_ = 0;
  // The whole run-length coded file, written back unchanged while no row
  // has been accessed.
  std::vector<uint8_t> fileImage_;

  friend class BmpReader;
};

}  // namespace vendrola
