#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/BmpFormat.h"
#include "core/FileWriter.h"
#include "core/Graphic.h"

namespace vendrola {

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
  // Takes over what the BMP reader made of a file.
  explicit BitmapPicture(BmpImage image) : image_(std::move(image)) {}

  // Replaces the picture by the BMP file's content. The old content stays
  // when reading fails.
  void OpenBmp(const std::string& fileName);
  // Writes the picture as a BMP file. The target is replaced only once the
  // new file is complete; an empty picture gives a 0-byte file.
  void SaveBmp(const std::string& fileName, const SaveOptions& options = {}) const;

  // The same as OpenBmp and SaveBmp, on bytes in memory.
  void LoadFromBytes(std::span<const uint8_t> data);
  std::vector<uint8_t> SaveToBytes() const;

  void LoadFromFile(const std::string& fileName) override { OpenBmp(fileName); }
  void SaveToFile(const std::string& fileName) const override { SaveBmp(fileName); }
  // A bitmap picture is shown as it is.
  const BitmapPicture* ShowAs(BitmapPicture&) const override { return this; }
  PictureFormat Format() const override { return PictureFormat::Bitmap; }

  int Width() const override { return image_.header.width; }
  // The number of rows, whatever the storage order.
  int Height() const override { return static_cast<int>(image_.rows); }

  // The first byte of row `row`, counted from the top as displayed. Every
  // call, also one that fails, counts as a change of the picture: it drops
  // the file kept from a run-length coded load and clears the colour counts.
  uint8_t* RowStart(int row);

  // Read-only view of a row for drawing and converting; not a change.
  const uint8_t* ConstRow(int row) const;

  void CopyFrom(const BitmapPicture& source);
  // Converts to 24 bits per pixel, bottom-up, keeping what each pixel shows.
  void ToTrueColour();
  // A new bottom-up picture of 8 or 24 bits, info header, no compression;
  // for 8 bits a 256-entry table starting with `colours`.
  void MakeBlank(int bitCount, int width, int height, std::span<const RgbQuad> colours);

  const BmpImage& Image() const { return image_; }
  const BitmapHeader& Header() const { return image_.header; }
  const std::vector<RgbQuad>& ColourTable() const { return image_.colourTable; }
  std::span<const uint8_t> Pixels() const { return image_.pixels; }
  size_t Stride() const { return image_.stride; }
  bool TopDown() const { return image_.header.height < 0; }
  // True while the picture still holds the run-length coded file it came from.
  bool HoldsFileImage() const { return !image_.fileImage.empty(); }
  std::span<const uint8_t> FileImage() const { return image_.fileImage; }

  static uint64_t StrideFor(int64_t width, int bitCount) {
    return vendrola::StrideFor(width, bitCount);
  }

 private:
  size_t StorageRow(int row) const {
    return TopDown() ? static_cast<size_t>(row) : image_.rows - 1 - static_cast<size_t>(row);
  }

  // The run-length coded file in it is written back unchanged while no row
  // has been accessed.
  BmpImage image_;
};

}  // namespace vendrola
