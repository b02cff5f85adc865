// Reading, writing and row access of bitmap pictures, on small fixtures
// built byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BitmapPicture.h"
#include "BmpBuilder.h"
#include "BmpReader.h"
#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "PathNames.h"

namespace vendrola {
namespace {

using test::CoreBmp;
using test::InfoBmp;
using test::MessageOf;
using test::Pattern;
using test::ReadU16;
using test::ReadU32;

BitmapPicture Load(const std::vector<uint8_t>& bytes) {
  BitmapPicture p;
  p.LoadFromBytes(bytes);
  return p;
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vendrola-bmp-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::vector<uint8_t> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  size_t FileCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::filesystem::path dir_;
};

// --- Refused and broken files -------------------------------------------

struct BadFile {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string_view message;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

InfoBmp Pal8() {
  InfoBmp b;
  b.width = 3;
  b.height = 2;
  b.bitCount = 8;
  b.table = {0x000000, 0xFFFFFF};
  b.coloursUsed = 2;
  b.pixels = Pattern(8);
  b.imageSize = 8;  // as saving writes it
  return b;
}

class BrokenFile : public testing::TestWithParam<BadFile> {};

TEST_P(BrokenFile, IsRefusedWithItsMessageAndKeepsTheOldPicture) {
  BitmapPicture picture = Load(Pal8().Build());
  const auto before = picture.SaveToBytes();
  EXPECT_EQ(MessageOf([&] { picture.LoadFromBytes(GetParam().bytes); }), GetParam().message);
  EXPECT_EQ(picture.SaveToBytes(), before);
}

std::vector<BadFile> BadFiles() {
  std::vector<BadFile> cases;
  const auto good = Pal8().Build();
  auto withHeader = [](auto edit) {
    InfoBmp b = Pal8();
    edit(b);
    return b.Build();
  };
  auto noSignature = good;
  noSignature[0] = 'X';
  auto planes2 = good;
  planes2[26] = 2;
  cases.push_back({"shorter_than_file_header", Cut(good, 13), msg::kStreamReadError});
  cases.push_back({"no_header_size", Cut(good, 16), msg::kStreamReadError});
  cases.push_back({"info_header_cut", Cut(good, 40), msg::kStreamReadError});
  cases.push_back({"colour_table_cut", Cut(good, 14 + 40 + 5), msg::kStreamReadError});
  cases.push_back({"no_signature", noSignature, msg::kBitmapNotValid});
  cases.push_back({"planes_not_1", planes2, msg::kBitmapNotValid});
  cases.push_back(
      {"header_size_16", withHeader([](InfoBmp& b) { b.headerSize = 16; }), msg::kBitmapNotValid});
  cases.push_back(
      {"bit_count_2", withHeader([](InfoBmp& b) { b.bitCount = 2; }), msg::kBitmapNotValid});
  cases.push_back({"width_0", withHeader([](InfoBmp& b) { b.width = 0; }), msg::kBitmapNotValid});
  cases.push_back({"height_0", withHeader([](InfoBmp& b) { b.height = 0; }), msg::kBitmapNotValid});
  cases.push_back({"rle8_on_24_bits",
                   withHeader([](InfoBmp& b) { b.bitCount = 24, b.compression = 1; }),
                   msg::kBitmapNotValid});
  cases.push_back({"rle8_top_down",
                   withHeader([](InfoBmp& b) { b.compression = 1, b.height = -2; }),
                   msg::kBitmapNotValid});
  cases.push_back({"jpeg_compression", withHeader([](InfoBmp& b) { b.compression = 4; }),
                   msg::kBitmapNotValid});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenFile, testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapPictureLoad, EmptyFileGivesAnEmptyPicture) {
  BitmapPicture picture = Load(Pal8().Build());
  picture.LoadFromBytes({});
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_TRUE(picture.SaveToBytes().empty());
}

TEST(BitmapPictureLoad, HugePixelArrayIsRefusedAsOutOfMemory) {
  InfoBmp b;
  b.width = 100000;
  b.height = 100000;
  const std::string message = MessageOf([&] { Load(b.Build()); });
  EXPECT_EQ(message, SystemErrorMessage(12));
  EXPECT_EQ(message.rfind("System Error.  Code: 12.\n", 0), 0u);
}

TEST(BitmapPictureLoad, ShortPixelArrayLeavesMissingRowsZero) {
  InfoBmp b;
  b.width = 4;
  b.height = 3;
  b.bitCount = 8;
  b.pixels = {1, 2, 3, 4, 5, 6};  // one and a half rows of three
  const BitmapPicture p = Load(b.Build());
  ASSERT_EQ(p.Pixels().size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(p.Pixels().begin(), p.Pixels().end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(BitmapPictureLoad, BytesBeyondTheImageSizeAreIgnored) {
  InfoBmp b;
  b.width = 1;
  b.height = 1;
  b.imageSize = 4;
  b.pixels = {1, 2, 3, 4, 9, 9, 9, 9};
  EXPECT_EQ(Load(b.Build()).SaveToBytes().size(), 14u + 40 + 4);
}

TEST(BitmapPictureLoad, PixelsStartAtTheFileOffsetPastAGap) {
  InfoBmp b = Pal8();
  b.offset = 14 + 40 + 8 + 20;  // two entries, then 20 bytes of something else
  const BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.ColourTable().size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(p.Pixels().begin(), p.Pixels().end()), Pattern(8));
}

TEST(BitmapPictureLoad, FileOffsetInsideTheTableCutsTheTable) {
  InfoBmp b = Pal8();
  b.table = {1, 2, 3, 4};
  b.coloursUsed = 4;
  b.offset = 14 + 40 + 8;  // only two entries fit before the pixels
  std::vector<uint8_t> file = b.Build();
  const BitmapPicture p = Load(file);
  EXPECT_EQ(p.ColourTable().size(), 2u);
  EXPECT_TRUE(std::equal(p.Pixels().begin(), p.Pixels().end(), file.begin() + 62));
}

// --- Round trips ------------------------------------------------------------

TEST(BitmapPictureSave, WideRowsKeepTheirFillBytes) {
  InfoBmp b;
  b.width = 545;
  b.height = 3;
  b.xPels = b.yPels = 11811;
  b.pixels = Pattern(1636 * 3, 7);  // fill bytes non-zero
  b.imageSize = 1636 * 3;
  const BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.Stride(), 1636u);
  EXPECT_EQ(p.SaveToBytes(), b.Build());
}

TEST(BitmapPictureSave, EightBitWithShortTableWritesItsEntries) {
  InfoBmp b;
  b.width = 5;
  b.height = 2;
  b.bitCount = 8;
  b.coloursUsed = 16;
  b.coloursImportant = 3;
  for (uint32_t i = 0; i < 16; ++i) b.table.push_back(i * 0x010203);
  b.pixels = Pattern(16);
  b.imageSize = 16;
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 46), 16u);  // colours used
  EXPECT_EQ(ReadU32(saved, 10), 14u + 40 + 64);
  EXPECT_EQ(saved, b.Build());
}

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

TEST(BitmapPictureSave, LongHeaderIsWrittenAsFortyBytesWithItsMasks) {
  InfoBmp b;
  b.width = 3;
  b.height = 2;
  b.bitCount = 16;
  b.compression = 3;
  b.headerSize = 124;
  b.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
  b.pixels = Pattern(16);
  const BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.Header().redMask, 0x7C00u);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 14), 40u);
  EXPECT_EQ(ReadU32(saved, 54), 0x7C00u);  // masks follow the 40-byte header
  EXPECT_EQ(ReadU32(saved, 62), 0x001Fu);
  EXPECT_EQ(ReadU32(saved, 10), 66u);
  EXPECT_TRUE(std::equal(saved.begin() + 66, saved.end(), b.pixels.begin(), b.pixels.end()));
}

TEST(BitmapPictureSave, BitFieldsWithoutRedMaskGetTheDefaults) {
  InfoBmp b;
  b.width = 2;
  b.height = 2;
  b.bitCount = 16;
  b.compression = 3;
  b.masks = {0, 0, 0};
  b.pixels = Pattern(8);
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 54), 0xF800u);
  EXPECT_EQ(ReadU32(saved, 58), 0x07E0u);
  EXPECT_EQ(ReadU32(saved, 62), 0x001Fu);
}

TEST(BitmapPictureSave, TrueColourKeepsItsColourTable) {
  InfoBmp b;
  b.width = 2;
  b.height = 2;
  b.coloursUsed = 3;
  b.table = {0x112233, 0x445566, 0x778899};
  b.pixels = Pattern(16);
  b.imageSize = 16;
  const auto saved = Load(b.Build()).SaveToBytes();
  EXPECT_EQ(saved, b.Build());
  EXPECT_EQ(ReadU32(saved, 2), saved.size());
  EXPECT_EQ(ReadU32(saved, 10), 14u + 40 + 12);
}

TEST(BitmapPictureSave, TopDownStaysTopDown) {
  InfoBmp b;
  b.width = 1;
  b.height = -3;
  b.bitCount = 8;
  b.table = {0, 0xFFFFFF};
  b.pixels = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};
  BitmapPicture p = Load(b.Build());
  EXPECT_TRUE(p.TopDown());
  EXPECT_EQ(p.RowStart(0)[0], 10);  // row 0 is the top row, first in the file
  EXPECT_EQ(p.RowStart(2)[0], 30);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(static_cast<int32_t>(ReadU32(saved, 22)), -3);
}

// --- Row access ---------------------------------------------------------------

TEST(BitmapPictureRows, RowsCountFromTheTopInBothOrders) {
  InfoBmp b;
  b.width = 1;
  b.height = 3;
  b.bitCount = 8;
  b.pixels = {30, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0};  // bottom row first
  BitmapPicture p = Load(b.Build());
  EXPECT_EQ(p.RowStart(0)[0], 10);
  EXPECT_EQ(p.RowStart(1) - p.RowStart(0), -4);  // row 1 lies one stride before row 0
  EXPECT_EQ(p.RowStart(2)[0], 30);
}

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
  EXPECT_EQ(MessageOf([&] { empty.RowStart(0); }), msg::kScanLineOutOfRange);
}

TEST(BitmapPictureRows, WritesThroughRowsAreSaved) {
  BitmapPicture p = Load(Pal8().Build());
  uint8_t* top = p.RowStart(0);
  top[3] = 0xAB;  // the fill byte
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(saved[62 + 4 + 3], 0xAB);  // the top row is stored last
}

// --- Run-length coded files ----------------------------------------------------

TEST(BitmapPictureRle, ExpandsAndWritesTheFileBackUntilARowIsTouched) {
  InfoBmp b;
  b.width = 4;
  b.height = 2;
  b.bitCount = 8;
  b.compression = 1;
  b.table = {0, 0xFF0000, 0x00FF00};
  b.coloursUsed = 3;
  // Bottom row: run of 3 x 1, run of 1 x 2; end of line; top row: delta
  // 2 right, run of 2 x 2; end of picture.
  b.pixels = {3, 1, 1, 2, 0, 0, 0, 2, 2, 0, 2, 2, 0, 1};
  const auto file = b.Build();
  BitmapPicture p = Load(file);
  EXPECT_EQ(std::vector<uint8_t>(p.Pixels().begin(), p.Pixels().end()),
            (std::vector<uint8_t>{1, 1, 1, 2, 0, 0, 2, 2}));
  EXPECT_EQ(p.SaveToBytes(), file);

  p.RowStart(0);
  const auto saved = p.SaveToBytes();
  EXPECT_EQ(ReadU32(saved, 30), 0u);  // no compression
  EXPECT_EQ(saved.size(), 14u + 40 + 12 + 8);
  EXPECT_EQ(Load(saved).Pixels().size(), 8u);
}

TEST(BitmapPictureRle, RunsLeavingThePictureEndDecoding) {
  std::vector<uint8_t> pixels(4 * 3, 0xCC);
  // A run longer than the row stops decoding; the rest stays zero.
  ExpandRle(std::vector<uint8_t>{2, 7, 5, 9, 0, 0, 1, 1}, 8, 4, 3, 4, pixels.data());
  EXPECT_EQ(pixels, (std::vector<uint8_t>{7, 7, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                          0xCC, 0xCC}));
  // A delta above the top row stops too.
  std::vector<uint8_t> more(4 * 2, 0);
  ExpandRle(std::vector<uint8_t>{0, 2, 0, 5, 1, 9}, 8, 4, 2, 4, more.data());
  EXPECT_EQ(more, std::vector<uint8_t>(8, 0));
}

TEST(BitmapPictureRle, FourBitRunsAlternateTheirHalves) {
  std::vector<uint8_t> pixels(4, 0);
  ExpandRle(std::vector<uint8_t>{5, 0x12, 0, 1}, 4, 6, 1, 4, pixels.data());
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x12, 0x12, 0x10, 0}));
  // Absolute pixels 1, 2, 3 (padded to a 16-bit boundary), then a run of 4, 5.
  std::vector<uint8_t> absolute(4, 0);
  ExpandRle(std::vector<uint8_t>{0, 3, 0x12, 0x30, 2, 0x45, 0, 1}, 4, 6, 1, 4, absolute.data());
  EXPECT_EQ(absolute, (std::vector<uint8_t>{0x12, 0x34, 0x50, 0}));
}

// --- Conversions --------------------------------------------------------------

TEST(BitmapPictureConvert, ToTrueColourKeepsWhatEachPixelShows) {
  InfoBmp b;
  b.width = 3;
  b.height = -1;
  b.bitCount = 4;
  b.table = {0x000000, 0x102030};
  b.coloursUsed = 2;
  b.pixels = {0x01, 0x50, 0, 0};  // palette 0, 1, then 5: beyond the table, black
  BitmapPicture p = Load(b.Build());
  p.ToTrueColour();
  EXPECT_EQ(p.Header().bitCount, 24);
  EXPECT_FALSE(p.TopDown());
  const uint8_t* row = p.RowStart(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9),
            (std::vector<uint8_t>{0, 0, 0, 0x30, 0x20, 0x10, 0, 0, 0}));
}

TEST(BitmapPictureConvert, MasksOfAnyWidthScaleToEightBits) {
  InfoBmp b;
  b.width = 2;
  b.height = 1;
  b.bitCount = 32;
  b.compression = 3;
  b.masks = {0x3FF00000, 0x000FFC00, 0x00000000};  // 10-bit red and green, no blue
  b.pixels = {0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00};
  BitmapPicture p = Load(b.Build());
  p.ToTrueColour();
  const uint8_t* row = p.RowStart(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0}));
}

TEST(BitmapPictureConvert, MakeBlankAndCopyFrom) {
  const RgbQuad grey{9, 9, 9, 0};
  BitmapPicture p;
  p.MakeBlank(8, 3, 2, std::vector<RgbQuad>{grey});
  EXPECT_EQ(p.ColourTable().size(), 256u);
  EXPECT_EQ(p.ColourTable()[0], grey);
  EXPECT_EQ(p.Stride(), 4u);
  EXPECT_FALSE(p.TopDown());
  p.RowStart(1)[0] = 42;
  BitmapPicture copy;
  copy.CopyFrom(p);
  EXPECT_EQ(copy.SaveToBytes(), p.SaveToBytes());
}

// --- Files ----------------------------------------------------------------------

using BitmapPictureFiles = TempDir;

TEST_F(BitmapPictureFiles, SaveAndOpenRoundTrip) {
  const auto file = Pal8().Build();
  BitmapPicture p = Load(file);
  p.SaveBmp(Path("a.bmp"));
  EXPECT_EQ(Contents(Path("a.bmp")), file);
  BitmapPicture q;
  q.OpenBmp(Path("a.bmp"));
  EXPECT_EQ(q.SaveToBytes(), file);
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(BitmapPictureFiles, OpenedFileWithAGapAndShortPixelsLoadsLikeBytes) {
  InfoBmp b = Pal8();
  b.offset = 14 + 40 + 8 + 20;
  b.pixels = {1, 2, 3, 4, 5};  // a row and a bit of the next
  Write(Path("gap.bmp"), b.Build());
  BitmapPicture fromFile;
  fromFile.OpenBmp(Path("gap.bmp"));
  EXPECT_EQ(std::vector<uint8_t>(fromFile.Pixels().begin(), fromFile.Pixels().end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(fromFile.SaveToBytes(), Load(b.Build()).SaveToBytes());
}

TEST_F(BitmapPictureFiles, MissingFileNamesItsFullPath) {
  BitmapPicture p = Load(Pal8().Build());
  const std::string missing = Path("missing.bmp");
  EXPECT_EQ(MessageOf([&] { p.OpenBmp(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_FALSE(p.Empty());
}

TEST_F(BitmapPictureFiles, MissingFolderCannotBeCreated) {
  const std::string target = Path("no/such/folder.bmp");
  // The message names the full path as the system writes it ("\" on Windows).
  const std::string shown = std::filesystem::path(target).make_preferred().string();
  EXPECT_EQ(MessageOf([&] { Load(Pal8().Build()).SaveBmp(target); }),
            "Cannot create file \"" + shown + "\". No such file or directory");
}

// Names are UTF-8; on Windows they must reach the system as the same
// characters, whatever its code page.
TEST_F(BitmapPictureFiles, NamesBeyondAsciiSaveAndOpen) {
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
  Write(Path("photo.bmp"), {1, 2, 3});
  EXPECT_EQ(MessageOf([&] {
              WriteFileSafely(Path("photo.bmp"), [](FileWriter& out) {
                out.Write("new", 3);
                throw Error(std::string(msg::kStreamWriteError));
              });
            }),
            msg::kStreamWriteError);
  EXPECT_EQ(Contents(Path("photo.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(BitmapPictureFiles, EmptyPictureSavesZeroBytesOverAnOldFile) {
  Write(Path("old.bmp"), Pal8().Build());
  BitmapPicture().SaveBmp(Path("old.bmp"));
  EXPECT_TRUE(Contents(Path("old.bmp")).empty());
}

}  // namespace
}  // namespace vendrola
