// The JPEG picture and the JPEG <-> BMP conversions. Fixtures are made at
// run time with the JPEG library itself; libjpeg-turbo's djpeg and cjpeg,
// where present, serve as an independent decoder and encoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/ConversionStreams.h"
#include "core/Converter.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "core/PictureHolder.h"
#include "core/Thumbnails.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/JpegEncode.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestSystem.h"

// After the standard headers, which declare what the library's headers need.
#include <jerror.h>
#include <jpeglib.h>

namespace vendrola {
namespace {

namespace fs = std::filesystem;

// ---- fixtures -------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

// Smooth gradients with some noise, like a photo: every channel varies.
std::vector<uint8_t> PhotoSamples(int width, int height, int components) {
  std::vector<uint8_t> s(static_cast<size_t>(width) * height * components);
  uint32_t seed = 12345;
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        seed = seed * 1103515245 + 12345;
        const int noise = static_cast<int>((seed >> 16) % 17) - 8;
        const int base = c == 0   ? x * 255 / width
                         : c == 1 ? y * 255 / height
                                  : (x + y) * 127 / (width + height) + 64;
        s[i++] = static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
      }
    }
  }
  return s;
}

// Flat 16 x 16 blocks of these colours, left to right, so that chroma
// subsampling never mixes two colours inside a block.
const std::vector<Rgb> kBlockColours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                        {255, 255, 0}, {0, 255, 255}, {255, 255, 255},
                                        {0, 0, 0},     {200, 100, 50}};

using Encoding = test::JpegEncoding;

std::vector<uint8_t> EncodeSamples(const std::vector<uint8_t>& samples, int width, int height,
                                   int components, const Encoding& e) {
  return test::EncodeJpeg(samples.data(), static_cast<ptrdiff_t>(width) * components, width, height,
                          components, e);
}

std::vector<uint8_t> PhotoJpeg(int width, int height, const Encoding& e = {}) {
  const int components = e.input == JCS_GRAYSCALE ? 1 : 3;
  return EncodeSamples(PhotoSamples(width, height, components), width, height, components, e);
}

// A segment: its marker and its length field, which counts itself.
struct Segment {
  uint8_t marker;
  uint16_t length;
};

// The JPEG file with these segments put in after its start-of-image marker.
// They hold end-of-image markers, over and over, so that a reader that skips
// a segment wrongly ends the picture there.
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& jpeg,
                                  std::initializer_list<Segment> segments) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (const Segment& s : segments) {
    out.insert(out.end(), {0xFF, s.marker, static_cast<uint8_t>(s.length >> 8),
                           static_cast<uint8_t>(s.length & 0xFF)});
    for (int i = 2; i < s.length; ++i) out.push_back(i % 2 ? 0xD9 : 0xFF);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The block colours as samples of the given colour space. Ink is written
// the way Adobe software stores it (inverted) when the file has the marker.
std::vector<uint8_t> BlockSamples(int components, bool invertedInk) {
  const int width = 16 * static_cast<int>(kBlockColours.size());
  std::vector<uint8_t> s;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = kBlockColours[x / 16];
      if (components == 3) {
        s.insert(s.end(), {c.r, c.g, c.b});
      } else {
        // Black ink carries the darkness; the coloured inks the rest.
        const int k = 255 - std::max({c.r, c.g, c.b});
        const auto ink = [k](int v) { return k == 255 ? 0 : 255 - v * 255 / (255 - k); };
        uint8_t cmyk[4] = {static_cast<uint8_t>(ink(c.r)), static_cast<uint8_t>(ink(c.g)),
                           static_cast<uint8_t>(ink(c.b)), static_cast<uint8_t>(k)};
        for (uint8_t v : cmyk) s.push_back(static_cast<uint8_t>(invertedInk ? 255 - v : v));
      }
    }
  }
  return s;
}

// A bitmap picture of the block colours at the given depth and row order.
std::vector<uint8_t> BlockBmp(int bitCount, bool topDown) {
  const int width = 16 * static_cast<int>(kBlockColours.size());
  const int height = 16;
  test::InfoBmp b;
  b.width = width;
  b.height = topDown ? -height : height;
  b.bitCount = static_cast<uint16_t>(bitCount);
  const size_t stride = static_cast<size_t>(BitmapPicture::StrideFor(width, bitCount));
  b.pixels.assign(stride * height, 0);
  if (bitCount == 1) b.table = {0x000000, 0xFFFFFF};
  if (bitCount == 8) {
    for (const Rgb& c : kBlockColours)
      b.table.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  }
  for (int row = 0; row < height; ++row) {
    uint8_t* p = b.pixels.data() + stride * (topDown ? row : height - 1 - row);
    for (int x = 0; x < width; ++x) {
      const size_t index = static_cast<size_t>(x / 16);
      const Rgb c = kBlockColours[index];
      if (bitCount == 24) {
        p[3 * x] = c.b;
        p[3 * x + 1] = c.g;
        p[3 * x + 2] = c.r;
      } else if (bitCount == 8) {
        p[x] = static_cast<uint8_t>(index);
      } else if (c.r + c.g + c.b >= 3 * 128) {  // 1 bit: white or black
        p[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return b.Build();
}

// The colour a 1-bit picture shows for a block colour.
Rgb AsShown(const Rgb& c, int bitCount) {
  if (bitCount != 1) return c;
  const uint8_t v = c.r + c.g + c.b >= 3 * 128 ? 255 : 0;
  return {v, v, v};
}

BitmapPicture Decode(const std::vector<uint8_t>& jpegBytes, int decodedDepth = 24) {
  JpegPicture jpeg;
  jpeg.SetDecodedDepth(decodedDepth);
  jpeg.LoadFromBytes(jpegBytes);
  BitmapPicture bitmap;
  bitmap = jpeg.Decoded();
  return bitmap;
}

Rgb PixelAt(const BitmapPicture& p, int x, int y) {
  const uint8_t* row = p.ConstRow(y);
  if (p.Header().bitCount == 8) {
    const RgbQuad q = p.ColourTable()[row[x]];
    return {q.red, q.green, q.blue};
  }
  return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

void ExpectBlockColours(const BitmapPicture& p, int tolerance, int bitCount = 24) {
  ASSERT_EQ(p.Width(), 16 * static_cast<int>(kBlockColours.size()));
  for (size_t i = 0; i < kBlockColours.size(); ++i) {
    const Rgb want = AsShown(kBlockColours[i], bitCount);
    const Rgb got = PixelAt(p, 16 * static_cast<int>(i) + 8, 8);
    EXPECT_NEAR(got.r, want.r, tolerance) << "block " << i;
    EXPECT_NEAR(got.g, want.g, tolerance) << "block " << i;
    EXPECT_NEAR(got.b, want.b, tolerance) << "block " << i;
  }
}

constexpr auto* ErrorOf = &test::MessageOf;

std::string JpegError(int code) {
  return FormatMessage(msg::kJpegError, {std::to_string(code)});
}

using test::TempFolder;

std::string OutOfMemory() {
  return SystemErrorMessage(ENOMEM);
}

// What the JPEG library reads back from a header.
struct JpegFacts {
  int components = 0;
  J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
  bool progressive = false;
  bool jfif = false;
  int densityUnit = -1, xDensity = 0, yDensity = 0;
  int lumaH = 0, lumaV = 0, chromaH = 0, chromaV = 0;
  std::vector<int> luma, chroma;  // quantisation tables
};

JpegFacts ReadFacts(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  JpegFacts f;
  f.components = d.num_components;
  f.colourSpace = d.jpeg_color_space;
  f.progressive = d.progressive_mode;
  f.jfif = d.saw_JFIF_marker;
  f.densityUnit = d.density_unit;
  f.xDensity = d.X_density;
  f.yDensity = d.Y_density;
  f.lumaH = d.comp_info[0].h_samp_factor;
  f.lumaV = d.comp_info[0].v_samp_factor;
  if (d.num_components == 3) {
    f.chromaH = d.comp_info[1].h_samp_factor;
    f.chromaV = d.comp_info[1].v_samp_factor;
  }
  for (int i = 0; i < DCTSIZE2; ++i) {
    if (d.quant_tbl_ptrs[0]) f.luma.push_back(d.quant_tbl_ptrs[0]->quantval[i]);
    if (d.quant_tbl_ptrs[1]) f.chroma.push_back(d.quant_tbl_ptrs[1]->quantval[i]);
  }
  jpeg_destroy_decompress(&d);
  return f;
}

using test::HaveProgram;
using test::kNoMessages;
using test::Quoted;
using test::RunProgram;

// ---- decoding -------------------------------------------------------------

TEST(JpegDecode, GrayscaleGivesThe236GrayLevelsIn8Bits) {
  const BitmapPicture p = Decode(PhotoJpeg(40, 24, {JCS_GRAYSCALE, JCS_GRAYSCALE}));
  EXPECT_EQ(p.Header().bitCount, 8);
  EXPECT_GT(p.Header().height, 0);  // bottom-up
  ASSERT_EQ(p.ColourTable().size(), 256u);
  for (int j = 0; j < 256; ++j) {
    const uint8_t level = j < 236 ? static_cast<uint8_t>((j * 255 + 117) / 235) : 0;
    EXPECT_EQ(p.ColourTable()[j], (RgbQuad{level, level, level, 0})) << "entry " << j;
  }
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) ASSERT_LT(p.ConstRow(y)[x], 236);
  }
  // Saved with all 256 entries counted and the pixels right after them.
  const std::vector<uint8_t> bmp = p.SaveToBytes();
  EXPECT_EQ(test::ReadU32(bmp, 10), 1078u);
  EXPECT_EQ(test::ReadU32(bmp, 46), 256u);
}

TEST(JpegDecode, ColourGives24BitsBottomUpWithZeroResolutionAndFill) {
  const BitmapPicture p = Decode(PhotoJpeg(37, 11));  // 111 bytes a row, one fill byte
  EXPECT_EQ(p.Header().bitCount, 24);
  EXPECT_EQ(p.Header().height, 11);
  EXPECT_EQ(p.Header().xPelsPerMeter, 0);
  EXPECT_EQ(p.Header().yPelsPerMeter, 0);
  EXPECT_TRUE(p.ColourTable().empty());
  ASSERT_EQ(p.Stride(), 112u);
  for (int y = 0; y < 11; ++y) EXPECT_EQ(p.ConstRow(y)[111], 0) << "row " << y;
  EXPECT_EQ(test::ReadU32(p.SaveToBytes(), 10), 54u);
}

struct ColourSpaceCase {
  const char* name;
  Encoding encoding;
  int components;
  bool invertedInk;
  friend void PrintTo(const ColourSpaceCase& c, std::ostream* os) { *os << c.name; }
};

class JpegColourSpace : public testing::TestWithParam<ColourSpaceCase> {};

// Whatever the file's colour space, the pixels show the colours encoded.
TEST_P(JpegColourSpace, GivesTheEncodedColours) {
  const ColourSpaceCase& c = GetParam();
  const int width = 16 * static_cast<int>(kBlockColours.size());
  const auto jpeg =
      EncodeSamples(BlockSamples(c.components, c.invertedInk), width, 16, c.components, c.encoding);
  const BitmapPicture p = Decode(jpeg);
  EXPECT_EQ(p.Header().bitCount, 24);
  ExpectBlockColours(p, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegColourSpace,
    testing::Values(ColourSpaceCase{"YCbCr", {JCS_RGB, JCS_YCbCr}, 3, false},
                    ColourSpaceCase{"RGB", {JCS_RGB, JCS_RGB}, 3, false},
                    ColourSpaceCase{"AdobeCmyk", {JCS_CMYK, JCS_CMYK}, 4, true},
                    ColourSpaceCase{"AdobeYcck", {JCS_CMYK, JCS_YCCK}, 4, true},
                    ColourSpaceCase{"PlainCmyk", {JCS_CMYK, JCS_CMYK, false}, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecode, EightBitDepthQuantisesColourFilesTo236Colours) {
  const BitmapPicture p = Decode(PhotoJpeg(64, 48), 8);
  EXPECT_EQ(p.Header().bitCount, 8);
  ASSERT_EQ(p.ColourTable().size(), 256u);
  for (int j = 236; j < 256; ++j) EXPECT_EQ(p.ColourTable()[j], RgbQuad{}) << "entry " << j;
  std::set<int> used;
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) used.insert(p.ConstRow(y)[x]);
  }
  EXPECT_LT(*used.rbegin(), 236);
  EXPECT_GT(used.size(), 100u);  // a photo gets a real palette, not a handful
}

TEST(JpegDecode, FileCutShortDecodesWithTheTopRowsIntact) {
  const auto whole = PhotoJpeg(64, 64);
  const auto cut = std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 6 / 10);
  const BitmapPicture full = Decode(whole);
  const BitmapPicture part = Decode(cut);
  ASSERT_EQ(part.Height(), 64);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(0, std::memcmp(full.ConstRow(y), part.ConstRow(y), 3 * 64)) << "row " << y;
  }
}

TEST(JpegPicture, HeaderIsReadOnLoadAndAFailedLoadKeepsTheOldPicture) {
  JpegPicture jpeg;
  jpeg.LoadFromBytes(PhotoJpeg(30, 20, {JCS_GRAYSCALE, JCS_GRAYSCALE, true, true}));
  EXPECT_EQ(jpeg.Width(), 30);
  EXPECT_EQ(jpeg.Height(), 20);
  EXPECT_TRUE(jpeg.Grayscale());
  EXPECT_TRUE(jpeg.Progressive());
  const std::vector<uint8_t> notJpeg = {'B', 'M', 0, 0};
  EXPECT_EQ(ErrorOf([&] { jpeg.LoadFromBytes(notJpeg); }), JpegError(53));
  EXPECT_EQ(jpeg.Width(), 30);
  EXPECT_TRUE(jpeg.Progressive());
}

// The picture holder's load keeps the file's data, up to four times the
// bytes of the picture (8 bits a pixel for gray, 24 for colour) and 16 MiB
// more; opened only to be decoded, a larger file is read as far as the
// picture goes.
TEST(JpegPicture, KeepsTheDataOfFilesUpToTheLimitOfKeptData) {
  const struct {
    const char* name;
    std::vector<uint8_t> jpeg;
    uint64_t pictureBytes;
  } photos[] = {{"colour", PhotoJpeg(16, 16), 48 * 16},
                {"gray", PhotoJpeg(16, 16, {JCS_GRAYSCALE, JCS_GRAYSCALE}), 16 * 16}};
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.name);
    const uint64_t limit = kJpegKeptPerPictureByte * photo.pictureBytes + kJpegKeptAllowance;
    TempFolder dir;
    const std::string path = dir.Write("photo.jpg", photo.jpeg);
    // Zeros after the end of the picture, which the decoder never reaches.
    fs::resize_file(path, limit);
    JpegPicture held;
    held.LoadFromFile(path);
    EXPECT_TRUE(held.FileName().empty());
    EXPECT_EQ(held.Data(), TempFolder::Read(path));

    fs::resize_file(path, limit + 1);
    EXPECT_EQ(ErrorOf([&] { held.LoadFromFile(path); }), OutOfMemory());
    EXPECT_EQ(held.Data().size(), limit);
    EXPECT_EQ(ErrorOf([&] { held.LoadFromBytes(TempFolder::Read(path)); }), OutOfMemory());

    JpegPicture opened;
    opened.OpenJpeg(path);
    EXPECT_EQ(opened.FileName(), path);
    BitmapPicture decoded = opened.Decoded();
    EXPECT_TRUE(std::ranges::equal(decoded.Pixels(), Decode(photo.jpeg).Pixels()));
    EXPECT_EQ(ErrorOf([&] { opened.Data(); }), OutOfMemory());
  }
}

TEST(JpegDecode, FailedDecodingLeavesThePictureAsItWas) {
  JpegPicture oneRow;
  oneRow.LoadFromBytes(PhotoJpeg(9, 1));
  BitmapPicture held = Decode(PhotoJpeg(12, 8));
  const std::vector<uint8_t> before = held.SaveToBytes();
  EXPECT_EQ(ErrorOf([&] { held = oneRow.Decoded(); }), msg::kScanLineOutOfRange);
  EXPECT_EQ(held.SaveToBytes(), before);

  BitmapPicture empty;
  EXPECT_EQ(ErrorOf([&] { empty = oneRow.Decoded(); }), msg::kScanLineOutOfRange);
  EXPECT_TRUE(empty.Empty());
  EXPECT_TRUE(empty.Pixels().empty());
}

// ---- the library's errors -------------------------------------------------

struct ErrorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int code;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class JpegErrorFile : public testing::TestWithParam<ErrorCase> {};

TEST_P(JpegErrorFile, FailsWithTheLibraryCodeAndWritesNoBmp) {
  TempFolder dir;
  const std::string source = dir.Write("photo.jpg", GetParam().bytes);
  EXPECT_EQ(ErrorOf([&] { JpgToBmp(source); }), JpegError(GetParam().code));
  EXPECT_EQ(dir.Names(), std::set<std::string>{"photo.jpg"});
  EXPECT_EQ(TempFolder::Read(source), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegErrorFile,
    testing::Values(ErrorCase{"NotJpeg", {'B', 'M', 0x36, 0, 0, 0}, 53}, ErrorCase{"Empty", {}, 42},
                    // start of image and a JFIF header, then nothing
                    ErrorCase{"NoImageData",
                              {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                               0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00},
                              51}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- input in pieces -------------------------------------------------------

// Reads JPEG input in pieces of `bytes` while it lives.
class PieceSize {
 public:
  explicit PieceSize(size_t bytes) { SetJpegReadPiece(bytes); }
  ~PieceSize() { SetJpegReadPiece(0); }
  PieceSize(const PieceSize&) = delete;
  PieceSize& operator=(const PieceSize&) = delete;
};

struct PieceCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string message;  // of loading and decoding; "(no error)"
  friend void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }
};

class JpegPieces : public testing::TestWithParam<PieceCase> {};

// Wherever a piece of input ends (inside a marker, a segment's length, a
// skipped segment or the coded data), the library gets the same bytes and
// makes the same picture, or fails the same way, from memory and from a file:
// every piece size up to 64 puts the ends at every place of the headers.
TEST_P(JpegPieces, EndingAnywhereChangesNothing) {
  const PieceCase& c = GetParam();
  TempFolder dir;
  const std::string path = dir.Write("photo.jpg", c.bytes);
  const auto fromMemory = [&c](BitmapPicture& into) {
    JpegPicture jpeg;
    jpeg.LoadFromBytes(c.bytes);
    into = jpeg.Decoded();
  };
  const auto fromFile = [&path](BitmapPicture& into) {
    JpegPicture jpeg;
    jpeg.OpenJpeg(path);
    into = jpeg.Decoded();
  };
  BitmapPicture whole;
  ASSERT_EQ(ErrorOf([&] { fromMemory(whole); }), c.message);
  std::vector<size_t> pieceSizes(64);
  std::iota(pieceSizes.begin(), pieceSizes.end(), 1);
  pieceSizes.push_back(4097);
  for (const size_t piece : pieceSizes) {
    const PieceSize size(piece);
    for (const auto& decode : {std::function<void(BitmapPicture&)>(fromMemory),
                               std::function<void(BitmapPicture&)>(fromFile)}) {
      BitmapPicture pieces;
      EXPECT_EQ(ErrorOf([&] { decode(pieces); }), c.message) << "pieces of " << piece;
      EXPECT_TRUE(std::ranges::equal(pieces.Pixels(), whole.Pixels())) << "pieces of " << piece;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, JpegPieces,
    testing::Values(
        PieceCase{"Baseline",       PhotoJpeg(40, 24), "(no error)"},
        PieceCase{"Progressive",    PhotoJpeg(40, 24, {JCS_RGB, JCS_YCbCr, true, true}), "(no error)"},
        // skipped within a piece and past its end, whatever the piece
        PieceCase{"BehindSegments", WithSegments(PhotoJpeg(40, 24), {{0xE1, 5000}, {0xFE, 300}, {0xE2, 65535}}), "(no error)"},
        PieceCase{"CutShort",       [] { auto b = PhotoJpeg(64, 64); b.resize(b.size() * 6 / 10); return b; }(), "(no error)"},
        PieceCase{"MostScans",      test::SparseJpeg(64, 48, 3, kMaxJpegScans), "(no error)"},
        PieceCase{"OneScanTooMany", test::SparseJpeg(64, 48, 3, kMaxJpegScans + 1), JpegError(JERR_BAD_PROGRESSION)},
        PieceCase{"NotJpeg",        {'B', 'M', 0x36, 0, 0, 0}, JpegError(JERR_NO_SOI)},
        PieceCase{"Empty",          {}, JpegError(JERR_INPUT_EMPTY)},
        // a segment longer than what is left of the file
        PieceCase{"SegmentPastTheEnd", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0, 0, 0}, JpegError(JERR_NO_IMAGE)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A file that cannot be read fails with the read error, not with the
// library's: the error is carried past the library's frames and raised again.
TEST(JpegPieces, ReadErrorIsRaisedAsTheFileRaisedIt) {
  // The system's file of this process's memory is a regular file whose
  // first bytes, at address 0, can never be read.
  const std::string memory = "/proc/self/mem";
  std::error_code ec;
  if (!fs::is_regular_file(memory, ec)) GTEST_SKIP() << "no " << memory << " here";
  JpegPicture jpeg;
  jpeg.OpenJpeg(memory);  // its size is 0: accepted, as an empty file is
  BitmapPicture picture;
  EXPECT_EQ(ErrorOf([&] { picture = jpeg.Decoded(); }), msg::kStreamReadError);
  EXPECT_EQ(ErrorOf([&] { DecodeJpegThumbnail(jpeg, 16, 16); }), msg::kStreamReadError);
  EXPECT_TRUE(picture.Empty());
}

// ---- hostile files ---------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// How many bytes this process has read from files so far, where the system
// counts them (Linux); 0 elsewhere.
uint64_t BytesReadSoFar() {
  std::ifstream counts("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (counts >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// Runs `action` in a child process that has 384 MiB of address space, so
// that an action that allocates for a hostile file fails there rather than
// taking the machine's memory; in this process under the address
// sanitizer, which needs more address space than that, and where the system
// has no such limit (Windows). Its message must be
// `want`, and where the system counts what a process reads, it must have
// read at most `mostRead` bytes.
void ExpectInLittleMemory(const std::function<void()>& action, const std::string& want,
                          uint64_t mostRead = UINT64_MAX) {
  const auto outcome = [&action, mostRead] {
    const uint64_t before = BytesReadSoFar();
    std::string message = ErrorOf(action);
    const uint64_t read = BytesReadSoFar() - before;
    if (read > mostRead) message += " after reading " + std::to_string(read) + " bytes";
    return message;
  };
  if (kAddressSanitizer || !test::NoAddressSpaceLimit().empty()) {
    EXPECT_EQ(outcome(), want);
    return;
  }
  const auto run = [&outcome] {
    test::LimitAddressSpace(384 << 20);
    std::fputs(outcome().c_str(), stderr);
    std::exit(0);
  };
  std::string pattern = "^";
  for (char c : want) {
    if (c == '.' || c == '(' || c == ')') pattern += '\\';
    pattern += c;
  }
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), pattern + "$");
}

// Converts the file that way.
void ExpectMessageInLittleMemory(const std::string& source, const std::string& want) {
  ExpectInLittleMemory([&source] { JpgToBmp(source); }, want);
}

// Each one declares its picture in a few hundred bytes and lets the library
// fill it in gray.
class JpegHostileFileDeathTest : public testing::TestWithParam<ErrorCase> {};

// A picture over the cap fails before the library builds its buffers for
// it, and a file with too many scans before its next pass over the picture.
TEST_P(JpegHostileFileDeathTest, FailsWithTheMessageAndWritesNoBmp) {
  TempFolder dir;
  const std::string source = dir.Write("photo.jpg", GetParam().bytes);
  const std::string want = GetParam().code ? JpegError(GetParam().code) : OutOfMemory();
  ExpectMessageInLittleMemory(source, want);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"photo.jpg"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, JpegHostileFileDeathTest,
    testing::Values(
        // code 0: the out-of-memory message
        ErrorCase{"Declares28000x28000",       test::SparseJpeg(28000, 28000, 3, 1), 0},
        ErrorCase{"Declares65500x65500",       test::SparseJpeg(65500, 65500, 3, 1), 0},
        ErrorCase{"ColourOneRowOverTheCap",    test::SparseJpeg(26000, 27532, 3, 1), 0},
        ErrorCase{"GrayOneRowOverTheCap",      test::SparseJpeg(65500, 32787, 1, 1), 0},
        ErrorCase{"BaselineOverTheCap",        test::SparseJpeg(28000, 28000, 3, 1, false), 0},
        ErrorCase{"OneScanTooMany",            test::SparseJpeg(64, 48, 1, kMaxJpegScans + 1), JERR_BAD_PROGRESSION},
        ErrorCase{"ColourOneScanTooMany",      test::SparseJpeg(64, 48, 3, kMaxJpegScans + 1), JERR_BAD_PROGRESSION},
        ErrorCase{"ThirtyThousandScans",       test::SparseJpeg(256, 256, 1, 30000), JERR_BAD_PROGRESSION}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The ways a file reaches the decoder: the converter, the open dialog's
// preview, and the picture holder, which keeps the file's data. Each gives
// the picture it made of the file.
struct FileReader {
  const char* name;
  std::function<BitmapPicture(const std::string&)> read;
};
const FileReader kFileReaders[] = {
    {"converter",
     [](const std::string& path) {
       BitmapPicture converted;
       converted.OpenBmp(JpgToBmp(path));
       return converted;
     }},
    {"preview",
     [](const std::string& path) {
       JpegPicture jpeg;
       jpeg.OpenJpeg(path);
       return DecodeJpegThumbnail(jpeg, 160, 120);
     }},
    {"holder",
     [](const std::string& path) {
       JpegPicture jpeg;
       jpeg.LoadFromFile(path);
       BitmapPicture shown;
       shown = jpeg.Decoded();
       return shown;
     }},
};

// A 3 GiB file of zeros is no JPEG file, and that shows in its first bytes:
// every reader stops there, without reading on or holding the file.
TEST(JpegLargeFileDeathTest, ZerosFailWithinTheFirstPiece) {
  TempFolder dir;
  const std::string path = dir.Write("zeros.jpg", {});
  fs::resize_file(path, uint64_t{3} << 30);
  for (const FileReader& reader : kFileReaders) {
    SCOPED_TRACE(reader.name);
    ExpectInLittleMemory([&] { reader.read(path); }, JpegError(JERR_NO_SOI), 1 << 20);
  }
  EXPECT_EQ(dir.Names(), std::set<std::string>{"zeros.jpg"});
}

// A small photo behind 400 MB of segments the decoder skips: the converter
// and the preview pass over them without reading them and make the photo;
// the picture holder, which would keep them all, refuses the file after its
// header (kJpegKeptPerPictureByte).
TEST(JpegLargeFileDeathTest, PhotoBehindHugeSegmentsIsDecodedButNotHeld) {
  const auto photo = PhotoJpeg(16, 16);
  const BitmapPicture alone = Decode(photo);
  TempFolder dir;
  const std::string path = dir.Path("padded.jpg");
  test::WriteBehindHugeSegments(path, photo, 6144);
  const uint64_t mostRead = fs::file_size(path) / 4;
  const std::string want[] = {"(no error)", "(no error)", OutOfMemory()};
  for (size_t i = 0; i < std::size(kFileReaders); ++i) {
    SCOPED_TRACE(kFileReaders[i].name);
    const auto readThePhoto = [&] {
      const BitmapPicture made = kFileReaders[i].read(path);
      if (!std::ranges::equal(made.Pixels(), alone.Pixels())) throw Error("another picture");
    };
    ExpectInLittleMemory(readThePhoto, want[i], mostRead);
  }
}

TEST(JpegDecode, TheMostScansAllowedDecodeInGray) {
  for (int components : {1, 3}) {
    const BitmapPicture p = Decode(test::SparseJpeg(64, 48, components, kMaxJpegScans));
    ASSERT_EQ(p.Width(), 64);
    const Rgb mid = PixelAt(p, 30, 20);
    EXPECT_NEAR(mid.r, 128, 1) << components << " components";
    EXPECT_EQ(mid.r, mid.g);
    EXPECT_EQ(mid.g, mid.b);
  }
}

// Without the memory for it, a conversion fails with the out-of-memory
// message, whichever allocation it was that failed: the library's own
// buffers here.
TEST(JpegDecodeDeathTest, FailedAllocationsGiveTheOutOfMemoryMessage) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
  if (!test::NoAddressSpaceLimit().empty()) GTEST_SKIP() << test::NoAddressSpaceLimit();
  TempFolder dir;
  // 256 MB of pixels, under the cap; the library wants 512 MB more.
  ExpectMessageInLittleMemory(dir.Write("big.jpg", test::SparseJpeg(16000, 16000, 1, 1)),
                              OutOfMemory());
}

// ---- reduced pictures for a preview ---------------------------------------

struct ThumbnailCase {
  const char* name;
  int width, height;
  int boxWidth, boxHeight;
  int wantWidth, wantHeight;
  friend void PrintTo(const ThumbnailCase& c, std::ostream* os) { *os << c.name; }
};

class JpegThumbnail : public testing::TestWithParam<ThumbnailCase> {};

// The library decodes at n/8 of the size, n as small as still fills the box
// once the picture is fitted into it.
TEST_P(JpegThumbnail, IsDecodedAtTheSmallestScaleThatFillsTheBox) {
  const ThumbnailCase& c = GetParam();
  const BitmapPicture small =
      DecodeJpegThumbnail(PhotoJpeg(c.width, c.height), c.boxWidth, c.boxHeight);
  EXPECT_EQ(small.Width(), c.wantWidth);
  EXPECT_EQ(small.Height(), c.wantHeight);
  EXPECT_EQ(small.Header().bitCount, 24);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegThumbnail,
    testing::Values(
        ThumbnailCase{"OneQuarter",        640, 480, 160, 120, 160, 120},
        ThumbnailCase{"RoundedUpToFill",   641, 481, 160, 120, 161, 121},
        ThumbnailCase{"ThreeEighths",      800, 600, 300, 200, 300, 225},
        ThumbnailCase{"OneEighthAtMost",  1600, 800, 100, 100, 200, 100},
        ThumbnailCase{"WideInASquare",     800, 100, 100, 100, 100,  13},
        ThumbnailCase{"SmallerThanTheBox", 100,  50, 200, 200, 100,  50},
        ThumbnailCase{"OneRowHigh",         64,   1,  16,  16,  16,   1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(JpegThumbnail, ShowsThePhotosColoursAndGrayIn8Bits) {
  const int width = 16 * static_cast<int>(kBlockColours.size());
  const auto jpeg = EncodeSamples(BlockSamples(3, false), width, 16, 3, {});
  const BitmapPicture small = DecodeJpegThumbnail(jpeg, width / 4, 4);
  ASSERT_EQ(small.Width(), width / 4);
  ASSERT_EQ(small.Height(), 4);
  for (size_t i = 0; i < kBlockColours.size(); ++i) {
    const Rgb got = PixelAt(small, 4 * static_cast<int>(i) + 2, 2);
    EXPECT_NEAR(got.r, kBlockColours[i].r, 4) << "block " << i;
    EXPECT_NEAR(got.g, kBlockColours[i].g, 4) << "block " << i;
    EXPECT_NEAR(got.b, kBlockColours[i].b, 4) << "block " << i;
  }
  const BitmapPicture gray =
      DecodeJpegThumbnail(PhotoJpeg(80, 60, {JCS_GRAYSCALE, JCS_GRAYSCALE}), 20, 15);
  EXPECT_EQ(gray.Header().bitCount, 8);
  EXPECT_EQ(gray.Width(), 20);
}

class JpegThumbnailRefused : public testing::TestWithParam<ErrorCase> {};

// A preview is cheap or not made: large pictures are refused from their
// header, before anything is decoded.
TEST_P(JpegThumbnailRefused, FailsWithTheMessage) {
  const std::string want = GetParam().code ? JpegError(GetParam().code) : OutOfMemory();
  EXPECT_EQ(ErrorOf([&] { DecodeJpegThumbnail(GetParam().bytes, 160, 120); }), want);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, JpegThumbnailRefused,
    testing::Values(
        // code 0: the out-of-memory message
        ErrorCase{"Declares65500x65500",          test::SparseJpeg(65500, 65500, 3, 1), 0},
        ErrorCase{"FullSizeOverThePreviewCap",    test::SparseJpeg(8000, 6000, 3, 1, false), 0},
        // every coefficient of a progressive file is kept whatever the scale
        ErrorCase{"ProgressiveOverTheLibraryCap", test::SparseJpeg(7000, 6000, 3, 1), 0},
        ErrorCase{"OneScanTooMany",               test::SparseJpeg(64, 48, 1, kMaxJpegScans + 1), JERR_BAD_PROGRESSION},
        ErrorCase{"NotJpeg",                      {'B', 'M', 0x36, 0, 0, 0}, 53}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(JpegThumbnail, BaselineFileUnderThePreviewCapIsMadeSmall) {
  const BitmapPicture small =
      DecodeJpegThumbnail(test::SparseJpeg(7000, 6000, 3, 1, false), 875, 750);
  EXPECT_EQ(small.Width(), 875);
  EXPECT_EQ(small.Height(), 750);
}

// ---- the independent decoder ----------------------------------------------

struct DjpegCase {
  const char* name;
  int width, height;
  Encoding encoding;
  int decodedDepth;
  const char* options;
  int cutPercent;  // 0: whole file
  friend void PrintTo(const DjpegCase& c, std::ostream* os) { *os << c.name; }
};

class JpegMatchesDjpeg : public testing::TestWithParam<DjpegCase> {};

// The BMP file JpgToBmp writes is djpeg's, but for the image size field,
// which djpeg leaves 0.
TEST_P(JpegMatchesDjpeg, WritesTheSameBmpFile) {
  if (!HaveProgram("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
  const DjpegCase& c = GetParam();
  TempFolder dir;
  auto bytes = PhotoJpeg(c.width, c.height, c.encoding);
  if (c.cutPercent) bytes.resize(bytes.size() * c.cutPercent / 100);
  const std::string source = dir.Write("photo.jpg", bytes);
  const std::string reference = dir.Path("djpeg.bmp");
  const std::string command = std::string("djpeg -dct float -bmp ") + c.options + " -outfile " +
                              Quoted(reference) + " " + Quoted(source) + kNoMessages;
  RunProgram(command);  // a cut file gives a warning status
  std::vector<uint8_t> theirs = TempFolder::Read(reference);
  ASSERT_GT(theirs.size(), 54u) << command;

  const int screenDepth = JpegPicture::DefaultDecodedDepth();
  JpegPicture::SetDefaultDecodedDepth(c.decodedDepth);
  const std::string error = ErrorOf([&] { JpgToBmp(source); });
  JpegPicture::SetDefaultDecodedDepth(screenDepth);
  ASSERT_EQ(error, "(no error)");
  std::vector<uint8_t> ours = TempFolder::Read(dir.Path("photo.bmp"));
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(test::ReadU32(ours, 34), ours.size() - test::ReadU32(ours, 10));
  EXPECT_EQ(test::ReadU32(theirs, 34), 0u);
  std::fill_n(ours.begin() + 34, 4, 0);
  EXPECT_EQ(ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegMatchesDjpeg,
    testing::Values(
        DjpegCase{"YCbCr", 37, 29, {}, 24, "", 0},
        DjpegCase{"YCbCrQuality75", 64, 40, {JCS_RGB, JCS_YCbCr, true, false, 75}, 24, "", 0},
        DjpegCase{"RGB", 37, 29, {JCS_RGB, JCS_RGB}, 24, "", 0},
        DjpegCase{"Progressive", 50, 33, {JCS_RGB, JCS_YCbCr, true, true}, 24, "", 0},
        DjpegCase{"CutShort", 64, 64, {}, 24, "", 55},
        // block smoothing stands in for the coefficients the missing scans lack
        DjpegCase{"ProgressiveCutShort", 50, 33, {JCS_RGB, JCS_YCbCr, true, true}, 24, "", 40},
        DjpegCase{"Grayscale", 45, 21, {JCS_GRAYSCALE, JCS_GRAYSCALE}, 24, "-colors 236", 0},
        DjpegCase{"ColourAt8Bits", 45, 31, {}, 8, "-colors 236", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- encoding and the conversions ------------------------------------------

TEST(JpegEncode, QualityReachesTheQuantisationTables) {
  BitmapPicture bitmap;
  bitmap.LoadFromBytes(BlockBmp(24, false));
  for (const auto& [quality, firstLuma] : {std::pair{90, 3}, {100, 1}, {50, 16}}) {
    JpegPicture jpeg;
    if (quality != 90) jpeg.SetJpegQuality(quality);  // 90 is where every picture starts
    jpeg.CopyFrom(bitmap);
    const JpegFacts f = ReadFacts(jpeg.Data());
    ASSERT_EQ(f.luma.size(), 64u);
    EXPECT_EQ(f.luma[0], firstLuma) << "quality " << quality;
  }
}

struct BmpSourceCase {
  const char* name;
  int bitCount;
  bool topDown;
  int tolerance;
  friend void PrintTo(const BmpSourceCase& c, std::ostream* os) { *os << c.name; }
};

class BmpSource : public testing::TestWithParam<BmpSourceCase> {};

TEST_P(BmpSource, ConvertsToABaselineColourJpegOfQuality100) {
  const BmpSourceCase& c = GetParam();
  TempFolder dir;
  const std::string source = dir.Write("photo.bmp", BlockBmp(c.bitCount, c.topDown));
  const std::string target = BmpToJpg(source);
  EXPECT_EQ(target, dir.Path("photo.jpg"));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"photo.bmp", "photo.jpg"}));

  const auto bytes = TempFolder::Read(target);
  const JpegFacts f = ReadFacts(bytes);
  EXPECT_EQ(f.components, 3);
  EXPECT_EQ(f.colourSpace, JCS_YCbCr);
  EXPECT_FALSE(f.progressive);
  EXPECT_TRUE(f.jfif);
  EXPECT_EQ(f.densityUnit, 0);
  EXPECT_EQ(f.xDensity, 1);
  EXPECT_EQ(f.yDensity, 1);
  EXPECT_EQ(std::vector<int>({f.lumaH, f.lumaV, f.chromaH, f.chromaV}),
            std::vector<int>({2, 2, 1, 1}));
  EXPECT_EQ(f.luma, std::vector<int>(64, 1));
  EXPECT_EQ(f.chroma, std::vector<int>(64, 1));
  ExpectBlockColours(Decode(bytes), c.tolerance, c.bitCount);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpSource,
                         testing::Values(BmpSourceCase{"TrueColour", 24, false, 3},
                                         BmpSourceCase{"Palette8", 8, false, 3},
                                         BmpSourceCase{"Palette8TopDown", 8, true, 3},
                                         BmpSourceCase{"OneBit", 1, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegEncode, TopDownAndBottomUpPicturesGiveTheSameFile) {
  for (int bitCount : {8, 24}) {
    JpegPicture up, down;
    BitmapPicture b;
    b.LoadFromBytes(BlockBmp(bitCount, false));
    up.CopyFrom(b);
    b.LoadFromBytes(BlockBmp(bitCount, true));
    down.CopyFrom(b);
    EXPECT_EQ(up.Data(), down.Data()) << bitCount << " bits";
  }
}

// The conversion must encode exactly as libjpeg-turbo's own tool does with
// the same settings.
TEST(JpegEncode, MatchesCjpegAtQuality100WithFloatDct) {
  if (!HaveProgram("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  TempFolder dir;
  for (int bitCount : {24, 8}) {
    BitmapPicture photo = Decode(PhotoJpeg(53, 37), bitCount);
    const std::string source = dir.Path("photo.bmp");
    photo.SaveBmp(source);
    const std::string theirs = dir.Path("cjpeg.jpg");
    const std::string command =
        "cjpeg -dct float -quality 100 -outfile " + Quoted(theirs) + " " + Quoted(source);
    ASSERT_EQ(RunProgram(command), 0) << command;
    const std::string ours = BmpToJpg(source);
    EXPECT_EQ(TempFolder::Read(ours), TempFolder::Read(theirs)) << bitCount << " bits";
  }
}

TEST(Converter, JpegGivesABmpBesideItUnderTheChangedName) {
  TempFolder dir;
  const auto bytes = PhotoJpeg(20, 10);
  const std::string source = dir.Write("praia.jpeg", bytes);
  const std::string target = JpgToBmp(source);
  EXPECT_EQ(target, dir.Path("praia.bmp"));
  EXPECT_FALSE(SameFile(source, target));
  BitmapPicture written;
  written.OpenBmp(target);
  EXPECT_TRUE(std::ranges::equal(written.Pixels(), Decode(bytes).Pixels()));
  EXPECT_EQ(TempFolder::Read(source), bytes);  // deleting it is the window's business
}

// A converted file never takes its source's place: not under the same name
// (a JPEG named x.bmp), and not through a link beside it (y.jpg leading to
// y.bmp), where the lossless photo would be replaced by its lossy copy.
TEST(Converter, TargetThatIsTheSourceIsRefusedAndTheSourceStays) {
  struct Case {
    const char* source;
    const char* link;  // a link named like the target, leading to the source
    std::string (*convert)(const std::string&);
  };
  for (const Case& c : {Case{"x.bmp", nullptr, &JpgToBmp}, Case{"y.bmp", "y.jpg", &BmpToJpg},
                        Case{"z.jpg", "z.bmp", &JpgToBmp}}) {
    TempFolder dir;
    const auto bytes = c.convert == &JpgToBmp ? PhotoJpeg(20, 10) : BlockBmp(24, false);
    const std::string source = dir.Write(c.source, bytes);
    const std::string target = ChangeFileExt(source, c.convert == &JpgToBmp ? ".bmp" : ".jpg");
    std::error_code ec;
    if (c.link) fs::create_symlink(c.source, PathOf(target), ec);
    if (ec) continue;  // a system without links for this user
    EXPECT_EQ(ErrorOf([&] { c.convert(source); }),
              FormatMessage(msg::kTargetIsSource, {FullPath(target)}))
        << c.source;
    EXPECT_EQ(TempFolder::Read(source), bytes) << c.source;
    EXPECT_TRUE(SameFile(source, target)) << c.source;  // the link stays
  }
}

TEST(Converter, EmptyBmpGivesAnEmptyJpeg) {
  TempFolder dir;
  const std::string target = BmpToJpg(dir.Write("blank.bmp", {}));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(Converter, PictureOneRowHighFailsBothWaysAndWritesNothing) {
  TempFolder dir;
  const std::string jpeg = dir.Write("row.jpg", PhotoJpeg(7, 1));
  EXPECT_EQ(ErrorOf([&] { JpgToBmp(jpeg); }), msg::kScanLineOutOfRange);
  EXPECT_FALSE(fs::exists(dir.Path("row.bmp")));

  test::InfoBmp b;
  b.width = 7;
  b.height = 1;
  b.pixels = test::Pattern(24);
  const std::string bmp = dir.Write("line.bmp", b.Build());
  EXPECT_EQ(ErrorOf([&] { BmpToJpg(bmp); }), msg::kScanLineOutOfRange);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"row.jpg", "line.bmp"}));
}

// The most address space this process has had so far, where the system
// tells (Linux); 0 elsewhere.
uint64_t PeakAddressSpaceSoFar() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmPeak:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// 1,080 bytes of RLE8 that claim 46340 x 46340 pixels: 2 GB of rows, and
// 6.4 GB in the true colour the encoder takes, more than the program holds.
// The conversion refuses it from its header, in a few megabytes, without
// expanding a row; in a process of its own, started afresh, whose most
// address space shows what it took.
TEST(ConverterDeathTest, RunLengthBombIsRefusedFromItsHeader) {
  TempFolder dir;
  test::InfoBmp b;
  b.width = 46340;
  b.height = 46340;
  b.bitCount = 8;
  b.compression = kCompressionRle8;
  b.table.assign(256, 0x808080);
  b.pixels = {0, 1};  // the end of the picture
  const std::string source = dir.Write("b36_rle8_bomb_2g.bmp", b.Build());
  ASSERT_EQ(fs::file_size(source), 1080u);
  const auto refused = [&source] {
    const std::string message = ErrorOf([&] { BmpToJpg(source); });
    const uint64_t peak = PeakAddressSpaceSoFar();
    if (message != OutOfMemory()) return message;
    if (!kAddressSanitizer && peak > (uint64_t{256} << 20)) {
      return "refused after taking " + std::to_string(peak >> 20) + " MiB";
    }
    return std::string("refused");
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fputs(refused().c_str(), stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^refused$");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"b36_rle8_bomb_2g.bmp"});
}

// A picture wider than the JPEG format allows makes the encoder fail: no
// file is left behind, and an existing target keeps its content.
TEST(Converter, FailingEncoderLeavesTheTargetAsItWas) {
  TempFolder dir;
  test::InfoBmp b;
  b.width = 65501;
  b.height = 2;
  b.bitCount = 1;
  b.table = {0x000000, 0xFFFFFF};
  b.pixels = test::Pattern(2 * BitmapPicture::StrideFor(65501, 1));
  const std::string source = dir.Write("wide.bmp", b.Build());
  EXPECT_EQ(ErrorOf([&] { BmpToJpg(source); }), JpegError(JERR_IMAGE_TOO_BIG));
  EXPECT_EQ(dir.Names(), std::set<std::string>{"wide.bmp"});

  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  dir.Write("wide.jpg", old);
  EXPECT_EQ(ErrorOf([&] { BmpToJpg(source); }), JpegError(JERR_IMAGE_TOO_BIG));
  EXPECT_EQ(TempFolder::Read(dir.Path("wide.jpg")), old);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"wide.bmp", "wide.jpg"}));
}

// ---- conversions larger than one band ---------------------------------------

// A BMP file of a photo's samples at this depth, larger than a conversion's
// band; `keptPercent` of its pixel bytes are in the file.
std::vector<uint8_t> LargeBmp(int bitCount, bool topDown, int keptPercent = 100) {
  const int width = bitCount == 24 ? 701 : bitCount == 16 ? 601 : 1203;
  const int height = 900;
  test::InfoBmp b;
  b.width = width;
  b.height = topDown ? -height : height;
  b.bitCount = static_cast<uint16_t>(bitCount);
  const size_t stride = static_cast<size_t>(BitmapPicture::StrideFor(width, bitCount));
  const std::vector<uint8_t> photo = PhotoSamples(static_cast<int>(stride), height, 1);
  b.pixels.assign(photo.begin(), photo.end());
  if (bitCount == 8) {
    for (uint32_t i = 0; i < 256; ++i) b.table.push_back(i * 0x010203u & 0xFFFFFF);
  }
  if (bitCount == 16) {
    b.compression = kCompressionBitFields;
    b.masks = {0xF800, 0x07E0, 0x001F};
  }
  b.pixels.resize(b.pixels.size() * keptPercent / 100);
  return b.Build();
}

struct BandCase {
  const char* name;
  std::vector<uint8_t> source;
  bool fromJpeg;
  int decodedDepth;  // for JPEG sources
  friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertedInBands : public testing::TestWithParam<BandCase> {};

// A conversion holds a band of rows at a time, and writes byte for byte the
// file of the whole picture: decoded and saved as a BMP file, or loaded and
// encoded at quality 100.
TEST_P(ConvertedInBands, GivesTheFileOfTheWholePicture) {
  const BandCase& c = GetParam();
  TempFolder dir;
  const std::string source = dir.Write(c.fromJpeg ? "photo.jpg" : "photo.bmp", c.source);
  std::vector<uint8_t> whole;
  if (c.fromJpeg) {
    JpegPicture jpeg;
    jpeg.SetDecodedDepth(c.decodedDepth);
    jpeg.OpenJpeg(source);
    whole = jpeg.Decoded().SaveToBytes();
  } else {
    BitmapPicture bitmap;
    bitmap.OpenBmp(source);
    JpegPicture jpeg;
    jpeg.SetJpegQuality(100);
    jpeg.CopyFrom(bitmap);
    whole = jpeg.Data();
  }
  // The pixel array of the BMP side is more than one band.
  const std::vector<uint8_t>& bmp = c.fromJpeg ? whole : c.source;
  const auto height = static_cast<int32_t>(test::ReadU32(bmp, 22));
  ASSERT_GT(BitmapPicture::StrideFor(test::ReadU32(bmp, 18), bmp[28]) * std::abs(height),
            kConversionBandBytes);

  const int screenDepth = JpegPicture::DefaultDecodedDepth();
  JpegPicture::SetDefaultDecodedDepth(c.decodedDepth);
  std::string target;
  const std::string error = ErrorOf([&] { target = (c.fromJpeg ? JpgToBmp : BmpToJpg)(source); });
  JpegPicture::SetDefaultDecodedDepth(screenDepth);
  ASSERT_EQ(error, "(no error)");
  EXPECT_TRUE(TempFolder::Read(target) == whole);
  EXPECT_EQ(dir.Names().size(), 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertedInBands,
    testing::Values(
        BandCase{"BaselineColour",    PhotoJpeg(701, 600), true, 24},
        BandCase{"Grayscale",         PhotoJpeg(1203, 900, {JCS_GRAYSCALE, JCS_GRAYSCALE}), true, 24},
        BandCase{"Progressive",       PhotoJpeg(701, 600, {JCS_RGB, JCS_YCbCr, true, true}), true, 24},
        BandCase{"ColourAt8Bits",     PhotoJpeg(1203, 900), true, 8},
        BandCase{"AdobeCmyk",         EncodeSamples(PhotoSamples(701, 600, 4), 701, 600, 4, {JCS_CMYK, JCS_CMYK}), true, 24},
        BandCase{"CutShort",          [] { auto b = PhotoJpeg(701, 600); b.resize(b.size() * 6 / 10); return b; }(), true, 24},
        BandCase{"TrueColourBottomUp", LargeBmp(24, false), false, 24},
        BandCase{"TrueColourTopDown",  LargeBmp(24, true), false, 24},
        BandCase{"Palette8BottomUp",   LargeBmp(8, false), false, 24},
        BandCase{"BitFields16TopDown", LargeBmp(16, true), false, 24},
        // the rows the file lacks are the top ones, read first
        BandCase{"BottomUpCutShort",   LargeBmp(24, false, 55), false, 24}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- the picture kind ------------------------------------------------------

TEST(JpegKind, TheTableEndsWithJpegThenJpgAndStartUpFixesTheDecodedDepth) {
  FixJpegDecodedDepth(32);
  EXPECT_EQ(JpegPicture::DefaultDecodedDepth(), 24);
  const auto& kinds = PictureHolder::GraphicKinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2].extension, "jpeg");
  EXPECT_EQ(kinds[kinds.size() - 1].extension, "jpg");
  for (size_t i = kinds.size() - 2; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].description, "JPEG Image File");
    EXPECT_EQ(kinds[i].format, PictureFormat::Jpeg);
    EXPECT_EQ(kinds[i].make()->Width(), 0);  // an empty JPEG picture
  }

  FixJpegDecodedDepth(8);  // a palette screen
  EXPECT_EQ(JpegPicture().DecodedDepth(), 8);
  EXPECT_EQ(PictureHolder::GraphicKinds().size(), kinds.size());
  FixJpegDecodedDepth(24);
  EXPECT_EQ(JpegPicture().DecodedDepth(), 24);

  TempFolder dir;
  PictureHolder holder;
  holder.OpenPicture(dir.Write("photo.JPG", PhotoJpeg(12, 9)));
  const auto* held = dynamic_cast<JpegPicture*>(holder.GetGraphic());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Width(), 12);
  EXPECT_EQ(held->Height(), 9);
}

}  // namespace
}  // namespace vendrola
