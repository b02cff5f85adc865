/*
 * Builds a preview picture of a BMP file without loading a large plain picture whole.
 * DecodeBmpThumbnail reads only the head first and hands empty, run-length coded or already small
 * files to the full reader. Otherwise it picks one source row for each reduced row, reads just
 * that stored row from the file, and turns the sampled pixels into 24-bit colour through
 * PixelColours. SourceIndex maps reduced coordinates to source ones, for columns and rows alike.
 */
#include "core/BmpThumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/BmpReader.h"
#include "core/InputFile.h"
#include "core/PixelColours.h"

namespace vendrola {
namespace {

// Source pixel `i` of `count` reduced pixels spread over `extent` source
// pixels: the one under the reduced pixel's centre.
int SourceIndex(int i, int count, int extent) {
  // Sampling at centres: with count 2 over extent 10, i 0 gives 10/4 = 2 and i 1 gives 30/4 = 7;
  // since 2i+1 < 2count the result stays below extent.
  return static_cast<int>((int64_t{2} * i + 1) * extent / (int64_t{2} * count));
}

}  // namespace

BitmapPicture DecodeBmpThumbnail(InputFile& file, int boxWidth, int boxHeight) {
  // ReadHead raises for an empty file, so that case goes to the full reader, which gives an empty
  // image.
  if (file.Size() == 0) return BitmapPicture(BmpReader::Read(file));
  const BmpHead head = BmpReader::ReadHead(file);
  const BmpLayout& layout = head.layout;
  const int width = layout.header.width;
  const int height = static_cast<int>(layout.rows);
  boxWidth = std::max(boxWidth, 1);
  boxHeight = std::max(boxHeight, 1);
  if (layout.runLength || (width <= boxWidth && height <= boxHeight)) {
    return BitmapPicture(BmpReader::Read(file));
  }

  // The largest size within the box with the picture's proportions, in
  // whole numbers so that no product overflows.
  int reducedWidth = boxWidth;
  // Example: a 100x100 box and a 400x200 picture give height 50; a 200x400 picture gives 200, too
  // tall, so height becomes 100 and width 50.
  int reducedHeight = static_cast<int>(int64_t{boxWidth} * height / width);
  if (reducedHeight > boxHeight) {
    reducedHeight = boxHeight;
    reducedWidth = static_cast<int>(int64_t{boxHeight} * width / height);
  }
  reducedWidth = std::max(reducedWidth, 1);
  reducedHeight = std::max(reducedHeight, 1);

  BitmapPicture reduced;
  reduced.MakeBlank(24, reducedWidth, reducedHeight, {});
  const PixelColours colours(layout.header, head.colourTable);
  std::vector<int> columns(static_cast<size_t>(reducedWidth));
  for (int x = 0; x < reducedWidth; ++x)
    columns[static_cast<size_t>(x)] = SourceIndex(x, reducedWidth, width);
  std::vector<uint8_t> row(layout.stride);
  const bool topDown = layout.header.height < 0;
  for (int y = 0; y < reducedHeight; ++y) {
    const int shownRow = SourceIndex(y, reducedHeight, height);
    // A bottom-up array stores the top shown row last, so shown row 0 is stored row rows-1.
    const size_t stored = topDown ? static_cast<size_t>(shownRow) : layout.rows - 1 - shownRow;
    const uint64_t start = uint64_t{stored} * layout.stride;
    std::fill(row.begin(), row.end(), uint8_t{0});
    // A row beyond the pixel bytes the file holds is left all zero rather than read.
    if (start < layout.pixelBytes) {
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

}  // namespace vendrola
