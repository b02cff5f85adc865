// The open dialog's preview: which kinds are read reduced and how, within
// which caps.

#include "core/Thumbnails.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/BmpReader.h"
#include "core/InputFile.h"
#include "core/JpegCodec.h"
#include "core/JpegPicture.h"
#include "core/PictureHolder.h"
#include "core/PixelColours.h"

namespace vendrola {
namespace {

// Room for the headers and colour table of a BMP file of the largest size
// previewed.
constexpr uint64_t kPreviewBmpSlack = 64 * 1024;

// A BMP file's preview: nothing when its pixels would take more than the
// cap, decided from its header and size alone.
PreviewPicture PreviewBmp(const std::string& fileName, int boxWidth, int boxHeight) {
  InputFile file(fileName);
  // A file larger than the pixel cap plus header room cannot hold pixels under the cap, so it is
  // refused before its header is read.
  if (file.Size() > kMaxPreviewedBytes + kPreviewBmpSlack) return {};
  PreviewPicture preview;  // an empty file is an empty picture
  // An empty file skips the header read and goes to DecodeBmpThumbnail, which hands it to the
  // whole-file reader, so the preview stays at size 0 x 0.
  if (file.Size() > 0) {
    const BmpLayout layout = BmpReader::ReadHead(file).layout;
    if (layout.imageBytes > kMaxPreviewedBytes) return {};
    preview.width = layout.header.width;
    preview.height = static_cast<int>(layout.rows);
  }
  // The header is read a second time here, from the same open file, by DecodeBmpThumbnail.
  preview.graphic = std::make_unique<BitmapPicture>(DecodeBmpThumbnail(file, boxWidth, boxHeight));
  return preview;
}

// A JPEG photo's preview: its size from its header, its picture reduced.
PreviewPicture PreviewJpeg(const std::string& fileName, int boxWidth, int boxHeight) {
  JpegPicture jpeg;
  jpeg.OpenJpeg(fileName);
  PreviewPicture preview;
  // The size shown is the photo's full size from its header, not the reduced picture's.
  preview.width = jpeg.Width();
  preview.height = jpeg.Height();
  preview.graphic = std::make_unique<BitmapPicture>(DecodeJpegThumbnail(jpeg, boxWidth, boxHeight));
  return preview;
}

}  // namespace

PreviewPicture DecodePreview(const std::string& fileName, int boxWidth, int boxHeight) {
  const GraphicKind* kind = PictureHolder::FindGraphicKind(fileName);
  if (kind == nullptr) return {};
  switch (kind->format) {
    case PictureFormat::Jpeg:
      return PreviewJpeg(fileName, boxWidth, boxHeight);
    case PictureFormat::Bitmap:
      return PreviewBmp(fileName, boxWidth, boxHeight);
    case PictureFormat::Other:
      break;
  }
  // Kinds other than JPEG and BMP are loaded at full size, and the shown size comes from the
  // loaded graphic.
  PreviewPicture preview{kind->make()};
  preview.graphic->LoadFromFile(fileName);
  preview.width = preview.graphic->Width();
  preview.height = preview.graphic->Height();
  return preview;
}

BitmapPicture DecodeBmpThumbnail(InputFile& file, int boxWidth, int boxHeight) {
  // An empty file has no header to read; the whole-file reader gives its own result or message for
  // it.
  if (file.Size() == 0) return BitmapPicture(BmpReader::Read(file));
  const BmpHead head = BmpReader::ReadHead(file);
  const BmpLayout& layout = head.layout;
  const int width = layout.header.width;
  const int height = static_cast<int>(layout.rows);
  // A zero or negative box is treated as 1 x 1, so the sizes below stay positive.
  boxWidth = std::max(boxWidth, 1);
  boxHeight = std::max(boxHeight, 1);
  if (layout.runLength || (width <= boxWidth && height <= boxHeight)) {
    return BitmapPicture(BmpReader::Read(file));
  }

  // The largest size within the box with the picture's proportions, in
  // whole numbers so that no product overflows.
  int reducedWidth = boxWidth;
  // Fit by width first: a 4000 x 2000 picture in a 200 x 150 box gives 200 * 2000 / 4000 = 100, so
  // 200 x 100. A 1000 x 3000 picture gives 600 > 150, so the height becomes 150 and the width 150
  // * 1000 / 3000 = 50.
  int reducedHeight = static_cast<int>(int64_t{boxWidth} * height / width);
  if (reducedHeight > boxHeight) {
    reducedHeight = boxHeight;
    reducedWidth = static_cast<int>(int64_t{boxHeight} * width / height);
  }
  // A very thin picture can round to 0, for example 10000 x 1 gives 200 * 1 / 10000 = 0, so each
  // side is kept at 1 or more.
  reducedWidth = std::max(reducedWidth, 1);
  reducedHeight = std::max(reducedHeight, 1);

  BitmapPicture reduced;
  reduced.MakeBlank(24, reducedWidth, reducedHeight, {});
  const PixelColours colours(layout.header, head.colourTable);
  // The source column of each reduced column is worked out once and used for every row.
  std::vector<int> columns(static_cast<size_t>(reducedWidth));
  for (int x = 0; x < reducedWidth; ++x)
    columns[static_cast<size_t>(x)] = SourceIndex(x, reducedWidth, width);
  std::vector<uint8_t> row(layout.stride);
  const bool topDown = layout.header.height < 0;
  for (int y = 0; y < reducedHeight; ++y) {
    const int shownRow = SourceIndex(y, reducedHeight, height);
    // A bottom-up file stores the last shown row first: of 100 rows, shown row 0 is stored row 99.
    const size_t stored = topDown ? static_cast<size_t>(shownRow) : layout.rows - 1 - shownRow;
    const uint64_t start = uint64_t{stored} * layout.stride;
    // The row is cleared so that a row, or part of one, beyond the file's pixel data stays black.
    std::fill(row.begin(), row.end(), uint8_t{0});
    if (start < layout.pixelBytes) {
      // Only the bytes that lie inside the pixel data are read, so a short file is read only up to
      // its end.
      const size_t present = std::min<uint64_t>(layout.stride, layout.pixelBytes - start);
      file.ReadAt(layout.pixelOffset + start, std::span(row.data(), present));
    }
    uint8_t* out = reduced.RowStart(y);
    for (int x = 0; x < reducedWidth; ++x, out += 3) {
      colours.PutTrueColour(row.data(), columns[static_cast<size_t>(x)], out);
    }
  }
  return reduced;
}

BitmapPicture DecodeJpegThumbnail(InputFile& file, int boxWidth, int boxHeight) {
  JpegRowDecoder decoder(file);
  decoder.StartReduced(boxWidth, boxHeight);
  return decoder.ReadPicture();
}

BitmapPicture DecodeJpegThumbnail(std::span<const uint8_t> data, int boxWidth, int boxHeight) {
  JpegRowDecoder decoder(data);
  decoder.StartReduced(boxWidth, boxHeight);
  return decoder.ReadPicture();
}

BitmapPicture DecodeJpegThumbnail(const JpegPicture& jpeg, int boxWidth, int boxHeight) {
  // A picture with no file name is decoded from the data it holds in memory.
  if (jpeg.FileName().empty()) return DecodeJpegThumbnail(jpeg.Data(), boxWidth, boxHeight);
  InputFile file(jpeg.FileName());
  return DecodeJpegThumbnail(file, boxWidth, boxHeight);
}

}  // namespace vendrola
