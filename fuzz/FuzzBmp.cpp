// Loads arbitrary bytes as a BMP file, then does to the picture what the
// program does: saves and reloads it, converts it to JPEG the converter's
// way and the whole picture's way (which must agree), previews it reduced,
// touches every row, converts it to true colour. Any memory fault or broken
// round trip is a finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/BitmapPicture.h"
#include "core/BmpReader.h"
#include "core/ConversionStreams.h"
#include "core/Error.h"
#include "core/InputFile.h"
#include "core/JpegPicture.h"
#include "core/SafeSave.h"
#include "core/Thumbnails.h"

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

// Converting to JPEG costs far more than loading; only pictures up to this
// many pixels are converted.
constexpr int64_t kConvertedPixels = 1 << 16;

// The message of what `convert` raised, or "", and the JPEG data it made.
template <typename Convert>
std::string Converted(std::vector<uint8_t>& jpeg, Convert&& convert) {
  try {
    convert(jpeg);
  } catch (const vendrola::Error& e) {
    return e.what();
  }
  return {};
}

// The converter reads a file's rows a band at a time, from its end for a
// bottom-up one, and must make the JPEG data (or fail with the message)
// that encoding the loaded picture makes.
// Only where the bytes can be opened as a file (memfd, below).
[[maybe_unused]] void CheckStreamedJpeg(const std::string& path, const BitmapPicture& picture) {
  // Empty and run-length coded files take the whole picture's way.
  if (picture.Empty() || picture.HoldsFileImage() ||
      int64_t{picture.Width()} * picture.Height() > kConvertedPixels) {
    return;
  }
  std::vector<uint8_t> whole, streamed;
  const std::string wholeFailure = Converted(whole, [&](std::vector<uint8_t>& into) {
    vendrola::JpegPicture jpeg;
    jpeg.SetJpegQuality(vendrola::kConvertedJpegQuality);
    jpeg.CopyFrom(picture);
    into = jpeg.Data();
  });
  const std::string streamedFailure = Converted(streamed, [&](std::vector<uint8_t>& into) {
    vendrola::InputFile file(path);
    const vendrola::BmpHead head = BmpReader::ReadHead(file);
    if (head.layout.runLength) std::abort();  // a loaded picture would keep its file
    vendrola::BytesWriter out;
    vendrola::EncodeBmpFile(file, head, out);
    into = std::move(out.bytes);
  });
  if (streamedFailure != wholeFailure || streamed != whole) std::abort();
}

// The open dialog's preview reads a file reduced, from the rows it shows:
// within its box, or the picture itself where it fits or is run-length
// coded, and never refused where loading succeeded.
[[maybe_unused]] void CheckPreview(const std::string& path, const BitmapPicture& picture) {
  constexpr int kBox = 7;
  vendrola::InputFile file(path);
  const BitmapPicture reduced = vendrola::DecodeBmpThumbnail(file, kBox, kBox);
  if ((picture.Width() <= kBox && picture.Height() <= kBox) || picture.HoldsFileImage()) {
    if (reduced.SaveToBytes() != picture.SaveToBytes()) std::abort();
  } else if (reduced.Width() < 1 || reduced.Width() > kBox || reduced.Height() < 1 ||
             reduced.Height() > kBox) {
    std::abort();
  }
}

// Opening the same bytes as a file, which reads only the parts it needs,
// gives the same picture as reading them from memory.
void CheckFileGivesTheSamePicture(std::span<const uint8_t> bytes, const BitmapPicture& picture) {
#ifdef __linux__
  const int fd = memfd_create("fuzz-bmp", 0);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    BitmapPicture opened;
    opened.OpenBmp(path);
    if (opened.SaveToBytes() != picture.SaveToBytes()) std::abort();
    CheckStreamedJpeg(path, picture);
    CheckPreview(path, picture);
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
