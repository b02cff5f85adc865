// Reading, writing and row access of bitmap pictures, on small fixtures
// built byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/BitmapPicture.h"
#include "core/BmpReader.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/Messages.h"
#include "core/SafeSave.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestSystem.h"

namespace vendrola {
namespace {

using test::CoreBmp;
using test::InfoBmp;
using test::MessageOf;
using test::Pattern;
using test::ReadU32;

// Any error from LoadFromBytes passes straight to the caller, so a test can wrap Load in MessageOf
// to read the refusal's text.
BitmapPicture Load(const std::vector<uint8_t>& bytes) {
  BitmapPicture p;
  p.LoadFromBytes(bytes);
  return p;
}

// Each test of files works in a folder of its own.
class BitmapPictureFiles : public testing::Test {
 protected:
  // Every name resolves inside folder_, so each test's files are kept apart from every other
  // test's files.
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  test::TempFolder folder_;
};

// --- Refused and broken files -------------------------------------------

struct BadFile {
  // Becomes the instantiated test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
  // it must be a valid identifier.
  const char* name;
  std::vector<uint8_t> bytes;
  // Compared for equality with the refusal's text, so the text must match exactly, not just begin
  // with it.
  std::string_view message;
};

// Takes the vector by value, so the caller's whole file stays intact. Cut(good, 13) stops one byte
// short of the 14-byte file header.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

// Rows of 3 one-byte pixels are padded to 4 bytes, so 2 rows take the 8 bytes that imageSize
// claims. The pixels start at 14 + 40 + 2 * 4 = 62.
InfoBmp Pal8() {
  InfoBmp b{.width = 3,
            .height = 2,
            .bitCount = 8,
            .imageSize = 8,  // as saving writes it
            .coloursUsed = 2,
            .table = {0x000000, 0xFFFFFF},
            .pixels = Pattern(8)};
  return b;
}

class BrokenFile : public testing::TestWithParam<BadFile> {};

// Each broken file must throw its own message. The picture loaded before the throw must still save
// to the same bytes, so a failed load cannot leave it half-replaced.
TEST_P(BrokenFile, IsRefusedWithItsMessageAndKeepsTheOldPicture) {
  BitmapPicture picture = Load(Pal8().Build());
  const auto before = picture.SaveToBytes();
  EXPECT_EQ(MessageOf([&] { picture.LoadFromBytes(GetParam().bytes); }), GetParam().message);
  EXPECT_EQ(picture.SaveToBytes(), before);
}

// Fixed offsets point into Pal8's layout. Byte 0 is the signature. Byte 26 is the planes field: 14
// bytes of file header, then the header size, width and height at 4 bytes each.
std::vector<BadFile> BadFiles() {
  std::vector<BadFile> cases;
  const auto good = Pal8().Build();
  // Each case starts from a fresh Pal8, changes one header field, and builds the file again with
  // that edit.
  auto withHeader = [](auto edit) {
    InfoBmp b = Pal8();
    edit(b);
    return b.Build();
  };
  auto noSignature = good;
  noSignature[0] = 'X';
  auto planes2 = good;
  planes2[26] = 2;
  // At 13 bytes the file header itself is incomplete.
  cases.push_back({"shorter_than_file_header", Cut(good, 13), msg::kStreamReadError});
  // At 16 bytes only two of the header size's four bytes, at 14 to 17, are present.
  cases.push_back({"no_header_size", Cut(good, 16), msg::kStreamReadError});
  // At 40 bytes the 40-byte info header, which runs from 14 to 54, is incomplete.
  cases.push_back({"info_header_cut", Cut(good, 40), msg::kStreamReadError});
  // Five bytes cover only the first table entry and one byte of the second.
  cases.push_back({"colour_table_cut", Cut(good, 14 + 40 + 5), msg::kStreamReadError});
  cases.push_back({"no_signature", noSignature, msg::kBitmapNotValid});
  cases.push_back({"planes_not_1", planes2, msg::kBitmapNotValid});
  cases.push_back(
      {"header_size_16", withHeader([](InfoBmp& b) { b.headerSize = 16; }), msg::kBitmapNotValid});
  cases.push_back(
      {"bit_count_2", withHeader([](InfoBmp& b) { b.bitCount = 2; }), msg::kBitmapNotValid});
  cases.push_back({"width_0", withHeader([](InfoBmp& b) { b.width = 0; }), msg::kBitmapNotValid});
  cases.push_back({"height_0", withHeader([](InfoBmp& b) { b.height = 0; }), msg::kBitmapNotValid});
  // Run-length code 1 is refused for 24-bit pixels.
  cases.push_back({"rle8_on_24_bits",
                   withHeader([](InfoBmp& b) { b.bitCount = 24, b.compression = 1; }),
                   msg::kBitmapNotValid});
  // A negative height marks a top-down picture, and run-length code 1 is refused on one.
  cases.push_back({"rle8_top_down",
                   withHeader([](InfoBmp& b) { b.compression = 1, b.height = -2; }),
                   msg::kBitmapNotValid});
  cases.push_back({"jpeg_compression", withHeader([](InfoBmp& b) { b.compression = 4; }),
                   msg::kBitmapNotValid});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenFile, testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// Empty input is not an error. It replaces the old picture with one of no size, and saving that
// writes zero bytes.
TEST(BitmapPictureLoad, EmptyFileGivesAnEmptyPicture) {
  BitmapPicture picture = Load(Pal8().Build());
  picture.LoadFromBytes({});
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_TRUE(picture.SaveToBytes().empty());
}

// Both checks are needed: equality with SystemErrorMessage(12), and that the text begins with the
// code-12 heading.
TEST(BitmapPictureLoad, HugePixelArrayIsRefusedAsOutOfMemory) {
  InfoBmp b{.width = 100000, .height = 100000};
  const std::string message = MessageOf([&] { Load(b.Build()); });
  EXPECT_EQ(message, SystemErrorMessage(12));
  EXPECT_EQ(message.rfind("System Error.  Code: 12.\n", 0), 0u);
}

// At 8 bits a width of 4 gives 4-byte rows. The 3 rows need 12 bytes, the 6 supplied bytes fill
// the first row and a half, and the other 6 are zero.
TEST(BitmapPictureLoad, ShortPixelArrayLeavesMissingRowsZero) {
  InfoBmp b{
      .width = 4,
      .height = 3,
      .bitCount = 8,
      .coloursUsed = 2,
      .table = {0x000000, 0xFFFFFF},
      .pixels = {1, 2, 3, 4, 5, 6},  // one and a half rows of three
  };
  const BitmapPicture p = Load(b.Build());
  ASSERT_EQ(p.Pixels().size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(p.Pixels().begin(), p.Pixels().end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
}

// Only the 4 bytes that imageSize names are kept. The saved file is 14 + 40 + 4 = 58 bytes, so the
// trailing 9s are dropped.
TEST(BitmapPictureLoad, BytesBeyondTheImageSizeAreIgnored) {
  InfoBmp b{.width = 1, .height = 1, .imageSize = 4, .pixels = {1, 2, 3, 4, 9, 9, 9, 9}};
  EXPECT_EQ(Load(b.Build()).SaveToBytes().size(), 14u + 40 + 4);
}

// --- Round trips ------------------------------------------------------------

TEST(BitmapPictureSave, WideRowsKeepTheirFillBytes) {
  // 545 pixels at 3 bytes come to 1635, rounded up to a multiple of 4 gives 1636. That leaves one
  // fill byte per row, which must survive the round trip unchanged.
  InfoBmp b{
      .width = 545,
      .height = 3,
      .imageSize = 1636 * 3,
      .xPels = 11811,
      .yPels = 11811,
      .pixels = Pattern(1636 * 3, 7),  // fill bytes non-zero
  };
  const BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.Stride(), 1636u);
  EXPECT_EQ(p.SaveToBytes(), b.Build());
}

// 5 pixels at 8 bits pad to an 8-byte row, so 2 rows take 16 bytes. The 16 four-byte entries put
// the pixels at 14 + 40 + 64 = 118. The colours-used field at 46 keeps 16 even though only 3 are
// marked important.
TEST(BitmapPictureSave, EightBitWithShortTableWritesItsEntries) {
  InfoBmp b{.width = 5, .height = 2, .bitCount = 8, .coloursUsed = 16, .coloursImportant = 3};
  for (uint32_t i = 0; i < 16; ++i) b.table.push_back(i * 0x010203);
  b.pixels = Pattern(16);
  b.imageSize = 16;
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 46), 16u);  // colours used
  EXPECT_EQ(ReadU32(saved, 10), 14u + 40 + 64);
  EXPECT_EQ(saved, b.Build());
}

// The expected length adds up the 14-byte file header, the 12-byte header that offset 14 reports,
// 16 entries of 3 bytes, and 12 pixel bytes.
TEST(BitmapPictureSave, CoreHeaderStaysCore) {
  std::vector<uint32_t> table;
  for (uint32_t i = 0; i < 16; ++i) table.push_back(i * 0x111111);
  const auto file = CoreBmp(7, 3, 4, table, Pattern(12));
  const BitmapPicture p = Load(file);
  EXPECT_EQ(p.Header().headerKind, HeaderKind::Core);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(saved, file);
  EXPECT_EQ(ReadU32(saved, 14), 12u);
  EXPECT_EQ(saved.size(), 14u + 12 + 16 * 3 + 12);
}

// The 124-byte header is saved as a 40-byte one followed by three masks at 54, 58 and 62. The
// pixels then start at 54 + 12 = 66, with no fourth mask. 3 pixels at 2 bytes pad to 8, so 2 rows
// take 16 bytes.
TEST(BitmapPictureSave, LongHeaderIsWrittenAsFortyBytesWithItsMasks) {
  InfoBmp b{.width = 3,
            .height = 2,
            .bitCount = 16,
            .compression = 3,
            .headerSize = 124,
            .masks = {0x7C00, 0x03E0, 0x001F, 0x8000},
            .pixels = Pattern(16)};
  const BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.Header().redMask, 0x7C00u);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 14), 40u);
  EXPECT_EQ(ReadU32(saved, 54), 0x7C00u);  // masks follow the 40-byte header
  EXPECT_EQ(ReadU32(saved, 62), 0x001Fu);
  EXPECT_EQ(ReadU32(saved, 10), 66u);
  EXPECT_TRUE(std::equal(saved.begin() + 66, saved.end(), b.pixels.begin(), b.pixels.end()));
}

// When all three masks are zero, saving writes the 5-6-5 masks instead.
TEST(BitmapPictureSave, BitFieldsWithoutRedMaskGetTheDefaults) {
  InfoBmp b{.width = 2,
            .height = 2,
            .bitCount = 16,
            .compression = 3,
            .masks = {0, 0, 0},
            .pixels = Pattern(8)};
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 54), 0xF800u);
  EXPECT_EQ(ReadU32(saved, 58), 0x07E0u);
  EXPECT_EQ(ReadU32(saved, 62), 0x001Fu);
}

// Even at 24 bits, the three table entries are kept. The pixels start at 14 + 40 + 12, and the
// size field at offset 2 matches the whole file's length.
TEST(BitmapPictureSave, TrueColourKeepsItsColourTable) {
  InfoBmp b{.width = 2,
            .height = 2,
            .imageSize = 16,
            .coloursUsed = 3,
            .table = {0x112233, 0x445566, 0x778899},
            .pixels = Pattern(16)};
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(saved, b.Build());
  EXPECT_EQ(ReadU32(saved, 2), saved.size());
  EXPECT_EQ(ReadU32(saved, 10), 14u + 40 + 12);
}

// Row 0 is the first row stored, and the height field at 22 is written back negative.
TEST(BitmapPictureSave, TopDownStaysTopDown) {
  InfoBmp b{.width = 1,
            .height = -3,
            .bitCount = 8,
            .table = {0, 0xFFFFFF},
            .pixels = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}};
  BitmapPicture p = Load(b.Build());
  EXPECT_TRUE(p.TopDown());
  EXPECT_EQ(p.RowStart(0)[0], 10);  // row 0 is the top row, first in the file
  EXPECT_EQ(p.RowStart(2)[0], 30);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(static_cast<int32_t>(ReadU32(saved, 22)), -3);
}

// --- Row access ---------------------------------------------------------------

TEST(BitmapPictureRows, RowsCountFromTheTopInBothOrders) {
  // In a bottom-up file the first row stored is the bottom one. Row 0 is therefore the last stored
  // row, and each row below it sits one 4-byte stride lower in memory.
  InfoBmp b{
      .width = 1,
      .height = 3,
      .bitCount = 8,
      .pixels = {30, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0},  // bottom row first
  };
  BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.RowStart(0)[0], 10);
  EXPECT_EQ(p.RowStart(1) - p.RowStart(0), -4);  // row 1 lies one stride before row 0
  EXPECT_EQ(p.RowStart(2)[0], 30);
}

// Pal8's colours-used and colours-important counts of 2 read zero once RowStart has been called.
TEST(BitmapPictureRows, OutOfRangeRowsFailAndStillCountAsAChange) {
  InfoBmp b = Pal8();
  b.height = 1;
  b.pixels = Pattern(4);
  b.coloursImportant = 2;
  BitmapPicture p = Load(b.Build());
  EXPECT_NO_THROW(p.RowStart(0));
  for (int row : {-1, 1, 1000}) {
    EXPECT_EQ(MessageOf([&] { p.RowStart(row); }), msg::kScanLineOutOfRange) << row;
  }
  EXPECT_EQ(p.Header().coloursUsed, 0u);
  EXPECT_EQ(p.Header().coloursImportant, 0u);
  BitmapPicture empty;
  // A picture with no rows refuses row 0 as well.
  EXPECT_EQ(MessageOf([&] { empty.RowStart(0); }), msg::kScanLineOutOfRange);
}

// RowStart hands back a pointer into the stored pixels, so writes through it reach saving. The top
// row is stored second, so its fill byte is at 62 + 4 + 3.
TEST(BitmapPictureRows, WritesThroughRowsAreSaved) {
  BitmapPicture p = Load(Pal8().Build());
  uint8_t* top = p.RowStart(0);
  top[3] = 0xAB;  // the fill byte
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(saved[62 + 4 + 3], 0xAB);  // the top row is stored last
}

// --- Run-length coded files ----------------------------------------------------

TEST(BitmapPictureRle, ExpandsAndWritesTheFileBackUntilARowIsTouched) {
  InfoBmp b{.width = 4,
            .height = 2,
            .bitCount = 8,
            .compression = 1,
            .coloursUsed = 3,
            .table = {0, 0xFF0000, 0x00FF00}};
  // Bottom row: run of 3 x 1, run of 1 x 2; end of line; top row: delta
  // 2 right, run of 2 x 2; end of picture.
  b.pixels = {3, 1, 1, 2, 0, 0, 0, 2, 2, 0, 2, 2, 0, 1};
  const auto file = b.Build();
  BitmapPicture p = Load(file);
  // Bottom row: 1,1,1 and then 2. Top row: the delta skips 2 pixels, which stay 0, and then 2,2.
  EXPECT_EQ(std::vector<uint8_t>(p.Pixels().begin(), p.Pixels().end()),
            (std::vector<uint8_t>{1, 1, 1, 2, 0, 0, 2, 2}));
  // Until a row is touched, saving writes the coded file back as it was read.
  EXPECT_EQ(p.SaveToBytes(), file);

  // Even a call that writes nothing makes saving store the expanded pixels uncompressed. That is
  // 14 + 40 + 12 table bytes + 8 pixel bytes.
  p.RowStart(0);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 30), 0u);  // no compression
  EXPECT_EQ(saved.size(), 14u + 40 + 12 + 8);
  EXPECT_EQ(Load(saved).Pixels().size(), 8u);
}

TEST(BitmapPictureRle, RunsLeavingThePictureEndDecoding) {
  // The first run writes 7,7. The next run of 5 would pass the 4-pixel row, so nothing more is
  // written and the 0xCC bytes stay.
  std::vector<uint8_t> pixels(4 * 3, 0xCC);
  // A run longer than the row stops decoding; the rest stays zero.
  ExpandRle(std::vector<uint8_t>{2, 7, 5, 9, 0, 0, 1, 1}, 8, 4, 3, 4, pixels.data());
  EXPECT_EQ(pixels, (std::vector<uint8_t>{7, 7, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                          0xCC, 0xCC}));
  // A delta above the top row stops too.
  std::vector<uint8_t> more(4 * 2, 0);
  // The delta of 5 rows up leaves a picture 2 rows high, so the following run of 9 is never
  // written.
  ExpandRle(std::vector<uint8_t>{0, 2, 0, 5, 1, 9}, 8, 4, 2, 4, more.data());
  EXPECT_EQ(more, std::vector<uint8_t>(8, 0));
}

// The run of 5 alternates 1,2,1,2,1, which packs to 0x12, 0x12, 0x10. The sixth half-byte and the
// fourth byte stay 0.
TEST(BitmapPictureRle, FourBitRunsAlternateTheirHalves) {
  std::vector<uint8_t> pixels(4, 0);
  ExpandRle(std::vector<uint8_t>{5, 0x12, 0, 1}, 4, 6, 1, 4, pixels.data());
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x12, 0x12, 0x10, 0}));
  // Absolute pixels 1, 2, 3 (padded to a 16-bit boundary), then a run of 4, 5.
  std::vector<uint8_t> absolute(4, 0);
  // The 3 absolute pixels 1,2,3 fill two bytes, 0x12 and 0x30, which is even. The run 4,5 then
  // continues where 3 ended, giving 0x34 and 0x50.
  ExpandRle(std::vector<uint8_t>{0, 3, 0x12, 0x30, 2, 0x45, 0, 1}, 4, 6, 1, 4, absolute.data());
  EXPECT_EQ(absolute, (std::vector<uint8_t>{0x12, 0x34, 0x50, 0}));
}

// --- Conversions --------------------------------------------------------------

TEST(BitmapPictureConvert, ToTrueColourKeepsWhatEachPixelShows) {
  // Half-byte pairs 0x01 and 0x50 are the indices 0, 1 and 5. With 2 entries, index 5 has none and
  // becomes 0,0,0. Entry 1 comes out in B,G,R order as 0x30,0x20,0x10, and the converted picture
  // is bottom-up.
  InfoBmp b{
      .width = 3,
      .height = -1,
      .bitCount = 4,
      .coloursUsed = 2,
      .table = {0x000000, 0x102030},
      .pixels = {0x01, 0x50, 0, 0},  // palette 0, 1, then 5: beyond the table, black
  };
  BitmapPicture p = Load(b.Build());
  p.ToTrueColour();
  EXPECT_EQ(p.Header().bitCount, 24);
  EXPECT_FALSE(p.TopDown());
  const uint8_t* row = p.RowStart(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9),
            (std::vector<uint8_t>{0, 0, 0, 0x30, 0x20, 0x10, 0, 0, 0}));
}

// Pixel 0, read little-endian, is 0x3FF00000 and fills the red mask. Pixel 1 is 0x000FFC00 and
// fills the green mask. Full fields become 255, and the empty blue mask gives 0, so the B,G,R
// bytes are 0,0,255 then 0,255,0.
TEST(BitmapPictureConvert, MasksOfAnyWidthScaleToEightBits) {
  InfoBmp b{.width = 2,
            .height = 1,
            .bitCount = 32,
            .compression = 3,
            .masks = {0x3FF00000, 0x000FFC00, 0x00000000},  // 10-bit red and green, no blue
            .pixels = {0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00}};
  BitmapPicture p = Load(b.Build());
  p.ToTrueColour();
  const uint8_t* row = p.RowStart(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0}));
}

TEST(BitmapPictureConvert, MakeBlankAndCopyFrom) {
  const RgbQuad grey{9, 9, 9, 0};
  BitmapPicture p;
  // The one given entry becomes entry 0 of a 256-entry table, and the rows are 4 bytes wide.
  p.MakeBlank(8, 3, 2, std::vector<RgbQuad>{grey});
  EXPECT_EQ(p.ColourTable().size(), 256u);
  EXPECT_EQ(p.ColourTable()[0], grey);
  EXPECT_EQ(p.Stride(), 4u);
  EXPECT_FALSE(p.TopDown());
  p.RowStart(1)[0] = 42;
  BitmapPicture copy;
  // The copy carries over the byte written into row 1, so both pictures save the same bytes.
  copy.CopyFrom(p);
  EXPECT_EQ(copy.SaveToBytes(), p.SaveToBytes());
}

// --- Files ----------------------------------------------------------------------

TEST_F(BitmapPictureFiles, SaveAndOpenRoundTrip) {
  // Saving writes exactly the bytes that were loaded. Only one name is left in the folder
  // afterwards.
  const auto file = Pal8().Build();
  BitmapPicture p = Load(file);
  p.SaveBmp(Path("a.bmp"));
  EXPECT_EQ(folder_.Read(Path("a.bmp")), file);
  BitmapPicture q;
  q.OpenBmp(Path("a.bmp"));
  EXPECT_EQ(q.SaveToBytes(), file);
  EXPECT_EQ(folder_.Names().size(), 1u);
}

TEST_F(BitmapPictureFiles, OpenedFilesLoadLikeBytes) {
  // Pixels past a gap, where the offset field says; pixels cut short.
  InfoBmp gap = Pal8();
  // The offset field places the pixels 20 bytes past the end of the table.
  gap.offset = 14 + 40 + 8 + 20;
  InfoBmp cut = Pal8();
  cut.pixels = {1, 2, 3, 4, 5};  // a row and a bit of the next
  const std::vector<std::vector<uint8_t>> expected = {Pattern(8), {1, 2, 3, 4, 5, 0, 0, 0}};
  // The loop counter is declared inside the range-for, so expected[i] pairs with each fixture in
  // order.
  for (size_t i = 0; const InfoBmp& b : {gap, cut}) {
    folder_.Write("photo.bmp", b.Build());
    BitmapPicture fromFile;
    fromFile.OpenBmp(Path("photo.bmp"));
    EXPECT_EQ(std::vector<uint8_t>(fromFile.Pixels().begin(), fromFile.Pixels().end()),
              expected[i++]);
    // Opening the file and loading the same bytes must save identically.
    EXPECT_EQ(fromFile.SaveToBytes(), Load(b.Build()).SaveToBytes());
  }
}

// Only regular files are read: opening a pipe would wait for a writer and a
// device may never end. Opening fails before a byte is read.
struct NotAFile {
  const char* name;
  // Creates the non-file at the given path before the test opens it.
  std::function<void(const std::string&)> make;
  int code;  // the system's error, whose text the message gives
};

class NotARegularFile : public testing::TestWithParam<NotAFile> {};

// The message names the full path and the text of the expected system error. The old picture is
// kept, and ReadWholeFile refuses with the same words.
TEST_P(NotARegularFile, IsRefusedWithTheCannotOpenMessage) {
  test::TempFolder folder;
  const std::string path = folder.Path("photo.bmp");
  GetParam().make(path);
  const std::string expected =
      FormatMessage(msg::kCannotOpenFile, {FullPath(path), SystemErrorText(GetParam().code)});
  BitmapPicture picture = Load(Pal8().Build());
  EXPECT_EQ(MessageOf([&] { picture.OpenBmp(path); }), expected);
  EXPECT_EQ(picture.SaveToBytes(), Pal8().Build());
  EXPECT_EQ(MessageOf([&] { ReadWholeFile(path); }), expected);
}

// A folder, a missing file, and this system's own things with a file's name
// that are no regular file (a FIFO, a link to /dev/zero).
std::vector<NotAFile> NotAFiles() {
  // Folder and missing path expect EISDIR and ENOENT, and every special file expects ENOTSUP.
  std::vector<NotAFile> cases = {
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, EISDIR},
      {"missing", [](const std::string&) {}, ENOENT}};
  for (const test::SpecialFile& special : test::SpecialFiles())
    cases.push_back({special.name, special.make, ENOTSUP});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, testing::ValuesIn(NotAFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file far larger than its picture (here a 3 GB sparse file behind an
// 8 x 8 picture) is read only as far as the picture needs.
struct BigFile {
  const char* name;
  InfoBmp bmp;
  // An upper bound that BytesRead must stay within.
  uint64_t mostRead;  // headers, table and pixel array (or capped stream)
};

class FileFarLargerThanItsPicture : public testing::TestWithParam<BigFile> {};

TEST_P(FileFarLargerThanItsPicture, IsReadOnlyAsFarAsThePictureNeeds) {
  test::TempFolder folder;
  const std::vector<uint8_t> bytes = GetParam().bmp.Build();
  const std::string path = folder.Write("big.bmp", bytes);
  // Extending the file to 3 GiB leaves the picture's bytes at its start and everything past them
  // unread by the picture.
  std::filesystem::resize_file(path, uint64_t{3} << 30);

  InputFile file(path);
  // Both routes must give the same pixels: BmpReader::Read on an InputFile and OpenBmp. The
  // reader's BytesRead must also stay under the case's bound.
  const BitmapPicture read(BmpReader::Read(file));
  EXPECT_LE(file.BytesRead(), GetParam().mostRead);
  BitmapPicture opened;
  opened.OpenBmp(path);
  EXPECT_EQ(opened.Width(), 8);
  EXPECT_EQ(opened.Height(), 8);
  // The same picture as the file's first bytes alone give.
  EXPECT_EQ(opened.Pixels().size(), Load(bytes).Pixels().size());
  EXPECT_TRUE(
      std::equal(opened.Pixels().begin(), opened.Pixels().end(), Load(bytes).Pixels().begin()));
  EXPECT_TRUE(std::equal(read.Pixels().begin(), read.Pixels().end(), opened.Pixels().begin(),
                         opened.Pixels().end()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sparse, FileFarLargerThanItsPicture, testing::Values(
    BigFile{"plain_24_bits", InfoBmp{.width = 8, .height = 8, .pixels = Pattern(24 * 8)}, 66 + 24 * 8},
    // No image size: the stream may run to the end of the file, but no
    // encoder writes more than four bytes a pixel and two a row.
    BigFile{"run_length_8_bits", InfoBmp{.width = 8, .height = 8, .bitCount = 8, .compression = 1,
                                         .coloursUsed = 2, .table = {0, 0xFFFFFF},
                                         .pixels = {8, 1, 0, 0, 8, 1, 0, 1}},
            66 + 8 + 8 * (4 * 8 + 2) + 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BitmapPictureFiles, MissingFileNamesItsFullPath) {
  // After the failed open, the loaded picture is still there.
  BitmapPicture p = Load(Pal8().Build());
  const std::string missing = Path("missing.bmp");
  EXPECT_EQ(MessageOf([&] { p.OpenBmp(missing); }),
            "Cannot open file \"" + missing + "\". " + test::MissingFileText(false));
  EXPECT_FALSE(p.Empty());
}

TEST_F(BitmapPictureFiles, MissingFolderCannotBeCreated) {
  // Saving into folders that do not exist fails with a message saying the file cannot be created.
  const std::string target = Path("no/such/folder.bmp");
  // The message names the full path as the system writes it ("\" on Windows).
  const std::string shown = std::filesystem::path(target).make_preferred().string();
  EXPECT_EQ(MessageOf([&] { Load(Pal8().Build()).SaveBmp(target); }),
            "Cannot create file \"" + shown + "\". " + test::MissingFileText(true));
}

// Names are UTF-8; on Windows they must reach the system as the same
// characters, whatever its code page.
TEST_F(BitmapPictureFiles, NamesBeyondAsciiSaveAndOpen) {
  // Both names hold multi-byte UTF-8 sequences. Each is saved twice, so the second save replaces a
  // file that already exists.
  for (const char* name : {"pra\xC3\xA7"
                           "a.bmp",
                           "\xE5\x86\x99\xE7\x9C\x9F.bmp"}) {
    const std::string file = NameOf(PathOf(Path("")) / PathOf(name));
    const std::vector<uint8_t> bytes = Pal8().Build();
    Load(bytes).SaveBmp(file);
    Load(bytes).SaveBmp(file);  // over the old file
    BitmapPicture opened;
    opened.OpenBmp(file);
    EXPECT_EQ(opened.SaveToBytes(), Load(bytes).SaveToBytes()) << name;
  }
  // The folder's names are sorted, because directory iteration order is unspecified. They must
  // come back as the same bytes, with no leftover files.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(Path("")))) {
    names.push_back(NameOf(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pra\xC3\xA7"
                                             "a.bmp",
                                             "\xE5\x86\x99\xE7\x9C\x9F.bmp"}));
}

TEST_F(BitmapPictureFiles, FailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  folder_.Write("photo.bmp", {1, 2, 3});
  // The writer puts 3 bytes out and then throws. The error reaches the caller unchanged.
  EXPECT_EQ(MessageOf([&] {
              WriteFileSafely(Path("photo.bmp"), [](FileWriter& out) {
                out.Write("new", 3);
                throw Error(std::string(msg::kStreamWriteError));
              });
            }),
            msg::kStreamWriteError);
  // The old contents are intact and no second file is left in the folder.
  EXPECT_EQ(folder_.Read(Path("photo.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(folder_.Names().size(), 1u);
}

TEST_F(BitmapPictureFiles, EmptyPictureSavesZeroBytesOverAnOldFile) {
  folder_.Write("old.bmp", Pal8().Build());
  // Saving an empty picture writes zero bytes over the whole old file; it is not refused.
  BitmapPicture().SaveBmp(Path("old.bmp"));
  EXPECT_TRUE(folder_.Read(Path("old.bmp")).empty());
}

}  // namespace
}  // namespace vendrola
