// Loads arbitrary bytes as a JPEG file and decodes them into a bitmap
// picture as the converter does, touching every row; at either decoded
// depth, chosen by the input's length. The library reads the bytes through
// the same source as files, in pieces whose size the length also chooses
// (most often small, so that pieces end inside markers, segments the library
// skips and coded data); decoded again in pieces of another size, the bytes
// must give the same picture or the same message. A picture that decodes must be what
// the decoder promises, the converter's band-at-a-time way must write the
// file it saves to, and must encode and decode again without an error;
// a reduced picture for a preview is made of it as well. Pictures over the
// decoder's caps must fail at once with the out-of-memory message. Any
// memory fault, broken promise or library error on our own output is a
// finding; run with -rss_limit_mb and -timeout (fuzz/run-fuzz.sh sets them)
// so that decoding beyond its bounds in memory or time is one too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/BitmapPicture.h"
#include "core/ConversionStreams.h"
#include "core/Error.h"
#include "core/JpegCodec.h"
#include "core/JpegPicture.h"
#include "core/SafeSave.h"
#include "core/Thumbnails.h"

namespace {

// Pictures up to the library's 65500 x 65500 are legal; the fuzzer's memory
// and time limits are not, so larger ones are only checked as far as their
// headers.
constexpr int64_t kMaxPixels = 1 << 20;
constexpr int64_t kMaxRoundTripPixels = 1 << 16;
// Full-size pictures, at 24 bits, above which decoding and the preview must
// refuse without decoding anything.
constexpr uint64_t kDecodeCap = vendrola::kMaxPixelBytes;
constexpr uint64_t kThumbnailCap = vendrola::kMaxPreviewedBytes;

// The library decodes Huffman-coded data by a faster route while its buffer
// holds at least 512 bytes for each block of the unit it decodes, and on
// corrupt data the two routes can make different pictures. Pieces smaller
// than that always take the same route, so decoding in them must give the
// same picture whatever their size.
constexpr size_t kSameRoutePiece = 500;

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

// `decode` must fail before it decodes anything: with the out-of-memory
// message, or the library's complaint about a header it cannot use.
template <typename Decode>
void ExpectRefused(Decode&& decode) {
  try {
    decode();
  } catch (const vendrola::Error&) {
    return;
  }
  std::abort();
}

// Decodes the JPEG picture into `picture`; the message of the error, or "".
std::string DecodeInto(vendrola::BitmapPicture& picture, const vendrola::JpegPicture& jpeg) {
  try {
    picture = jpeg.Decoded();
  } catch (const vendrola::Error& e) {
    return e.what();
  }
  return {};
}

// The converter's way, a band of rows at a time, writes the very file that
// the decoded picture saves to.
void CheckStreamedBmp(std::span<const uint8_t> data, int decodedDepth,
                      const vendrola::BitmapPicture& picture) {
  vendrola::BytesWriter out;
  try {
    vendrola::JpegRowDecoder decoder(data);
    decoder.Start(decodedDepth);
    vendrola::WriteDecodedBmp(decoder, out);
  } catch (const vendrola::Error&) {
    std::abort();
  }
  if (out.bytes != picture.SaveToBytes()) std::abort();
}

// A reduced picture is never larger than the photo, and is 8 or 24 bits.
void CheckThumbnail(std::span<const uint8_t> data, const vendrola::JpegPicture& jpeg, size_t size) {
  const int boxWidth = 16 + static_cast<int>(size % 200);
  const int boxHeight = 16 + static_cast<int>(size / 3 % 150);
  vendrola::BitmapPicture small;
  try {
    small = vendrola::DecodeJpegThumbnail(data, boxWidth, boxHeight);
  } catch (const vendrola::Error&) {
    return;
  }
  if (small.Width() > jpeg.Width() || small.Height() > jpeg.Height()) std::abort();
  if (small.Header().bitCount != 8 && small.Header().bitCount != 24) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vendrola::BitmapPicture;
  using vendrola::JpegPicture;
  const size_t piece = size % 3 == 0 ? vendrola::kJpegReadPiece : 1 + size % 67;
  vendrola::SetJpegReadPiece(piece);
  JpegPicture jpeg;
  jpeg.SetDecodedDepth(size % 2 ? 8 : 24);
  BitmapPicture picture;
  const std::span<const uint8_t> bytes(data, size);
  try {
    jpeg.LoadFromBytes(bytes);
  } catch (const vendrola::Error&) {
    return 0;
  }
  const uint64_t fullBytes = BitmapPicture::StrideFor(jpeg.Width(), 24) * uint64_t(jpeg.Height());
  if (fullBytes > kThumbnailCap) {
    ExpectRefused([&] { vendrola::DecodeJpegThumbnail(bytes, 100, 100); });
  }
  if (jpeg.DecodedDepth() == 24 && !jpeg.Grayscale() && fullBytes > kDecodeCap) {
    ExpectRefused([&] { picture = jpeg.Decoded(); });
  }
  if (int64_t{jpeg.Width()} * jpeg.Height() > kMaxPixels) return 0;
  CheckThumbnail(bytes, jpeg, size);
  const std::string failure = DecodeInto(picture, jpeg);
  if (piece != vendrola::kJpegReadPiece) {
    // Where the pieces end changes nothing the library makes of the bytes.
    vendrola::SetJpegReadPiece(kSameRoutePiece);
    BitmapPicture other;
    if (DecodeInto(other, jpeg) != failure ||
        !std::ranges::equal(other.Pixels(), picture.Pixels())) {
      std::abort();
    }
  }
  if (!failure.empty()) return 0;
  if (picture.Width() != jpeg.Width() || picture.Height() != jpeg.Height()) {
    std::abort();
  }
  CheckRows(picture);
  CheckStreamedBmp(bytes, jpeg.DecodedDepth(), picture);

  if (int64_t{picture.Width()} * picture.Height() <= kMaxRoundTripPixels) {
    JpegPicture again;
    again.CopyFrom(picture);
    JpegPicture reloaded;
    reloaded.LoadFromBytes(again.Data());
    const BitmapPicture decoded = reloaded.Decoded();
    if (decoded.Width() != picture.Width() || decoded.Height() != picture.Height()) std::abort();
  }
  return 0;
}
