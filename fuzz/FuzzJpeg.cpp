// Loads arbitrary bytes as a JPEG file and decodes them into a bitmap
// picture as the converter does, touching every row; at either decoded
// depth, chosen by the input's length. A picture that decodes must be what
// the decoder promises, and must encode and decode again without an error.
// Any memory fault, broken promise or library error on our own output is a
// finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "BitmapPicture.h"
#include "Error.h"
#include "JpegPicture.h"

namespace {

// Pictures up to the library's 65500 x 65500 are legal; the fuzzer's memory
// and time limits are not, so larger ones are only checked as far as their
// headers.
constexpr int64_t kMaxPixels = 1 << 20;
constexpr int64_t kMaxRoundTripPixels = 1 << 16;

void CheckRows(vendrola::BitmapPicture& picture) {
  const int bitCount = picture.Header().bitCount;
  if (bitCount != 8 && bitCount != 24) std::abort();
  if (bitCount == 8 && picture.ColourTable().size() != 256) std::abort();
  const size_t used = static_cast<size_t>(picture.Width()) * (bitCount / 8);
  for (int row = 0; row < picture.Height(); ++row) {
    const uint8_t* start = picture.RowStart(row);
    // Palette indices stay within the 236 colours; fill bytes stay zero.
    if (bitCount == 8) {
      for (size_t x = 0; x < used; ++x) {
        if (start[x] >= 236) std::abort();
      }
    }
    for (size_t x = used; x < picture.Stride(); ++x) {
      if (start[x] != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vendrola::BitmapPicture;
  using vendrola::JpegPicture;
  JpegPicture jpeg;
  jpeg.SetDecodedDepth(size % 2 ? 8 : 24);
  BitmapPicture picture;
  try {
    jpeg.LoadFromBytes(std::span<const uint8_t>(data, size));
    if (int64_t{jpeg.Width()} * jpeg.Height() > kMaxPixels) return 0;
    picture.CopyFrom(jpeg);
  } catch (const vendrola::Error&) {
    return 0;
  }
  if (picture.Width() != jpeg.Width() || picture.Height() != jpeg.Height()) {
    std::abort();
  }
  CheckRows(picture);

  if (int64_t{picture.Width()} * picture.Height() <= kMaxRoundTripPixels) {
    JpegPicture again;
    again.CopyFrom(picture);
    JpegPicture reloaded;
    reloaded.LoadFromBytes(again.Data());
    BitmapPicture decoded;
    decoded.CopyFrom(reloaded);
    if (decoded.Width() != picture.Width() || decoded.Height() != picture.Height()) std::abort();
  }
  return 0;
}
