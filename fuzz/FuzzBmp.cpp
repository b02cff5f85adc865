// Loads arbitrary bytes as a BMP file, then does to the picture what the
// program does: saves and reloads it, touches every row, converts it to true
// colour. Any memory fault or broken round trip is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/BitmapPicture.h"
#include "core/BmpReader.h"
#include "core/Error.h"

namespace {

using vendrola::BitmapPicture;
namespace BmpReader = vendrola::BmpReader;

// Pictures up to the 2 GiB cap are legal, and the reader may fill that much
// for a few bytes of header; the fuzzer's memory limit is not that large, so
// such pictures are only read as far as their layout.
constexpr uint64_t kLoadedPixelBytes = 16u << 20;
// The harness's own passes below cost several times the picture; above this
// size only loading is checked, so that time goes to the reader.
constexpr uint64_t kCheckedPixelBytes = 4u << 20;

// Opening the same bytes as a file, which reads only the parts it needs,
// gives the same picture as reading them from memory.
void CheckFileGivesTheSamePicture(std::span<const uint8_t> bytes, const BitmapPicture& picture) {
#ifdef __linux__
  const int fd = memfd_create("fuzz-bmp", 0);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    BitmapPicture opened;
    opened.OpenBmp("/proc/self/fd/" + std::to_string(fd));
    if (opened.SaveToBytes() != picture.SaveToBytes()) std::abort();
  }
  close(fd);
#else
  (void)bytes;
  (void)picture;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  BitmapPicture picture;
  try {
    uint8_t start[BmpReader::kFieldBytes] = {};
    std::copy_n(data, std::min(size, sizeof start), start);
    if (size != 0 && BmpReader::WorkOutLayout(BmpReader::ReadFields(start, size), size).imageBytes >
                         kLoadedPixelBytes) {
      return 0;
    }
    picture.LoadFromBytes(bytes);
  } catch (const vendrola::Error&) {
    return 0;
  }
  if (picture.Pixels().size() > kCheckedPixelBytes) return 0;

  CheckFileGivesTheSamePicture(bytes, picture);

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
  if (BitmapPicture::StrideFor(picture.Width(), 24) * picture.Height() <= kCheckedPixelBytes) {
    picture.ToTrueColour();
  }
  again.LoadFromBytes(picture.SaveToBytes());
  return 0;
}
