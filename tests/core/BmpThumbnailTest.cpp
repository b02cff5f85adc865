// Reduced BMP pictures for previews: each reduced pixel is the source pixel
// under its centre, in every depth and row order; a picture that fits the
// box, or one coded in runs, is read whole; missing rows stay black.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/InputFile.h"
#include "core/PixelColours.h"
#include "core/Thumbnails.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {

// A picture of `bitCount` bits whose every pixel differs from its
// neighbours, so that a pixel taken from the wrong place shows.
BitmapPicture Pattern(int bitCount, int width, int height, bool topDown) {
  std::vector<RgbQuad> table(256);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  BitmapPicture picture;
  picture.MakeBlank(bitCount, width, height, table);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.RowStart(y);
    for (size_t i = 0; i < picture.Stride(); ++i) row[i] = uint8_t(y * 31 + i * 13);
  }
  if (!topDown) return picture;
  // The same rows stored top row first.
  BmpImage image = picture.Image();
  image.header.height = -height;
  for (int y = 0; y < height; ++y) {
    std::copy_n(picture.ConstRow(y), image.stride, image.pixels.begin() + y * image.stride);
  }
  return BitmapPicture(std::move(image));
}

int Centre(int i, int count, int extent) {
  return static_cast<int>((2 * int64_t{i} + 1) * extent / (2 * int64_t{count}));
}

struct Reduction {
  const char* name;
  int bitCount;
  bool topDown;
  int width, height, boxWidth, boxHeight;
  int reducedWidth, reducedHeight;
};

void PrintTo(const Reduction& r, std::ostream* os) {
  *os << r.name;
}

class BmpThumbnail : public testing::TestWithParam<Reduction> {
 protected:
  test::TempFolder folder_;
};

TEST_P(BmpThumbnail, TakesTheSourcePixelUnderEachCentre) {
  const Reduction& r = GetParam();
  const BitmapPicture source = Pattern(r.bitCount, r.width, r.height, r.topDown);
  const std::string name = folder_.Write("foto.bmp", source.SaveToBytes());
  InputFile file(name);
  const BitmapPicture reduced = DecodeBmpThumbnail(file, r.boxWidth, r.boxHeight);
  ASSERT_EQ(reduced.Width(), r.reducedWidth);
  ASSERT_EQ(reduced.Height(), r.reducedHeight);
  ASSERT_EQ(reduced.Header().bitCount, 24);
  const PixelColours sourceColours(source.Header(), source.ColourTable());
  const PixelColours reducedColours(reduced.Header(), reduced.ColourTable());
  for (int y = 0; y < r.reducedHeight; ++y) {
    const uint8_t* from = source.ConstRow(Centre(y, r.reducedHeight, r.height));
    for (int x = 0; x < r.reducedWidth; ++x) {
      ASSERT_EQ(reducedColours.At(reduced.ConstRow(y), x),
                sourceColours.At(from, Centre(x, r.reducedWidth, r.width)))
          << "pixel " << x << "," << y;
    }
  }
}

// clang-format off
const Reduction kReductions[] = {
    {"wide_24_bit_bottom_up", 24, false, 40, 30, 10, 10, 10, 7},
    {"tall_24_bit_top_down",  24, true,  30, 41, 16, 16, 11, 16},
    {"wider_than_the_box",    32, false, 50, 4,  20, 20, 20, 1},
    {"palette_8_bit",          8, false, 33, 17, 12, 12, 12, 6},
    {"palette_4_bit_top_down", 4, true,  35, 35, 9,  9,  9,  9},
    {"one_bit",                1, false, 70, 20, 35, 35, 35, 10},
    {"sixteen_bit",           16, false, 64, 48, 32, 32, 32, 24},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Depths, BmpThumbnail, testing::ValuesIn(kReductions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpThumbnailWhole, PictureThatFitsTheBoxIsReadWhole) {
  test::TempFolder folder;
  const BitmapPicture source = Pattern(8, 30, 20, false);
  const std::vector<uint8_t> bytes = source.SaveToBytes();
  InputFile file(folder.Write("foto.bmp", bytes));
  EXPECT_EQ(DecodeBmpThumbnail(file, 30, 20).SaveToBytes(), bytes);
}

TEST(BmpThumbnailWhole, RowsMissingFromAShortFileStayBlack) {
  test::TempFolder folder;
  const BitmapPicture source = Pattern(24, 40, 40, false);
  std::vector<uint8_t> bytes = source.SaveToBytes();
  // The bottom half of the rows only: the top half is missing.
  bytes.resize(bytes.size() - 20 * source.Stride());
  InputFile file(folder.Write("curta.bmp", bytes));
  const BitmapPicture reduced = DecodeBmpThumbnail(file, 10, 10);
  ASSERT_EQ(reduced.Height(), 10);
  const PixelColours colours(reduced.Header(), reduced.ColourTable());
  for (int y = 0; y < 10; ++y) {
    const bool present = Centre(y, 10, 40) >= 20;
    EXPECT_EQ(colours.At(reduced.ConstRow(y), 3) == 0xFF000000u, !present) << "row " << y;
  }
}

// ---- the preview of a file, by its kind -------------------------------------

// The headers of a 24-bit BMP picture of this size, and no pixels.
std::vector<uint8_t> HeadersOnly(int32_t width, int32_t height) {
  return test::InfoBmp{.width = width, .height = height}.Build();
}

struct PreviewCase {
  const char* name;
  const char* file;
  std::vector<uint8_t> bytes;
  bool shown;          // the preview has a graphic
  int width, height;   // the file picture's own size
  int mostShownWidth;  // of the graphic
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
  *os << c.name;
}

class Preview : public testing::TestWithParam<PreviewCase> {};

// The dialog shows what the preview gives: a BMP picture within the box, a
// kind that is only held (an icon) as the holder loads it, and nothing for a
// file of no known kind or one too large to preview.
TEST_P(Preview, GivesWhatTheFilesKindAllows) {
  const PreviewCase& c = GetParam();
  test::TempFolder folder;
  const PreviewPicture preview = DecodePreview(folder.Write(c.file, c.bytes), 100, 100);
  ASSERT_EQ(preview.graphic != nullptr, c.shown);
  if (!c.shown) return;
  EXPECT_EQ(preview.width, c.width);
  EXPECT_EQ(preview.height, c.height);
  EXPECT_LE(preview.graphic->Width(), c.mostShownWidth);
  EXPECT_EQ(preview.graphic->Width() == 0, c.mostShownWidth == 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, Preview, testing::Values(
    PreviewCase{"SmallBmpWhole",    "foto.bmp",   Pattern(24, 30, 20, false).SaveToBytes(),  true,  30,  20,  30},
    PreviewCase{"LargeBmpReduced",  "grande.BMP", Pattern(8, 400, 300, true).SaveToBytes(),  true,  400, 300, 100},
    PreviewCase{"EmptyBmp",         "vazia.bmp",  {},                                         true,  0,   0,   0},
    PreviewCase{"BmpOverTheCap",    "enorme.bmp", HeadersOnly(20000, -20000),                 false, 0,   0,   0},
    PreviewCase{"BmpJustOverTheCap","limite.bmp", HeadersOnly(16384, 2731),                   false, 0,   0,   0},
    PreviewCase{"IconAsHeld",       "icone.ico",  {0, 0, 1, 0},                               true,  0,   0,   0},
    PreviewCase{"UnknownKind",      "texto.txt",  {'B', 'M'},                                 false, 0,   0,   0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(PreviewOfAFile, ThatItsKindRefusesRaisesTheReadersMessage) {
  test::TempFolder folder;
  const std::string name = folder.Write("texto.bmp", {'n', 'o', ' ', 'b', 'm', 'p'});
  EXPECT_NE(test::MessageOf([&] { DecodePreview(name, 100, 100); }), "(no error)");
  EXPECT_NE(test::MessageOf([&] { DecodePreview(folder.Path("falta.jpg"), 100, 100); }),
            "(no error)");
}

}  // namespace
}  // namespace vendrola
