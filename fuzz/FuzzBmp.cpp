// Loads arbitrary bytes as a BMP file, then does to the picture what the
// program does: saves and reloads it, touches every row, converts it to true
// colour. Any memory fault or broken round trip is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "BitmapPicture.h"
#include "BmpReader.h"
#include "Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vendrola::BitmapPicture;
  BitmapPicture picture;
  try {
    // Pictures up to the 2 GiB cap are legal; the fuzzer's memory limit is
    // not, so large ones are only checked as far as their headers.
    const std::span<const uint8_t> bytes(data, size);
    if (size != 0 && vendrola::BmpReader::ReadHeaders(bytes).imageBytes > (64u << 20)) return 0;
    picture.LoadFromBytes(bytes);
  } catch (const vendrola::Error&) {
    return 0;
  }

  // Opening a file takes over the file's buffer instead of copying from it;
  // both ways must give the same picture.
  if (size != 0) {
    BitmapPicture adopted;
    std::vector<uint8_t> file(data, data + size);
    vendrola::BmpReader::Decode(file, adopted, &file);
    if (adopted.SaveToBytes() != picture.SaveToBytes()) std::abort();
  }

  // What saving writes reads back to the same picture.
  BitmapPicture again;
  again.LoadFromBytes(picture.SaveToBytes());
  if (again.Width() != picture.Width() || again.Height() != picture.Height() ||
      !std::equal(again.Pixels().begin(), again.Pixels().end(), picture.Pixels().begin(),
                  picture.Pixels().end())) {
    std::abort();
  }

  for (int row = 0; row < picture.Height(); ++row) {
    uint8_t* start = picture.RowStart(row);
    start[0] ^= 0xFF;
    start[picture.Stride() - 1] ^= 0xFF;
  }
  if (BitmapPicture::StrideFor(picture.Width(), 24) * picture.Height() <= (64u << 20)) {
    picture.ToTrueColour();
  }
  again.LoadFromBytes(picture.SaveToBytes());
  return 0;
}
