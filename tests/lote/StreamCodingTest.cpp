// The companion codes BMP photos as they stream through a fixed buffer; the
// result must be the window's, byte for byte, wherever the buffer's edges
// fall.

#include <gtest/gtest.h>

#include <string>

#include "core/Coder.h"
#include "core/PictureHolder.h"
#include "core/StreamCoding.h"
#include "tests/lote/LoteFixtures.h"
#include "tests/support/TestSupport.h"

namespace vendrola::lote {
namespace {
using namespace test;

void CodeAsTheWindowDoes(const std::string& file, const std::string& target) {
  PictureHolder holder;
  holder.OpenPicture(file);
  CodeImage(holder.AsBitmap(), "4711", CodingSeed);
  holder.SavePicture(target);
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> file;
  size_t chunkBytes;
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class StreamedLikeTheWindow : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedLikeTheWindow, ByteForByteAndBack) {
  const StreamCase& c = GetParam();
  TempFolder folder;
  const std::string photo = folder.Write("foto.bmp", c.file);
  CodeAsTheWindowDoes(photo, folder.Path("janela.bmp"));

  ASSERT_TRUE(CodeBmpStreaming(photo, folder.Path("lote.bmp"), 4711, c.chunkBytes));
  EXPECT_EQ(ReadBytes(folder.Path("lote.bmp")), ReadBytes(folder.Path("janela.bmp")));

  // Streaming the coded file again restores what the window restores.
  CodeAsTheWindowDoes(folder.Path("janela.bmp"), folder.Path("janela2.bmp"));
  ASSERT_TRUE(
      CodeBmpStreaming(folder.Path("lote.bmp"), folder.Path("lote2.bmp"), 4711, c.chunkBytes));
  EXPECT_EQ(ReadBytes(folder.Path("lote2.bmp")), ReadBytes(folder.Path("janela2.bmp")));
  EXPECT_EQ(
      NamesIn(folder.Path()),
      (std::vector<std::string>{"foto.bmp", "janela.bmp", "janela2.bmp", "lote.bmp", "lote2.bmp"}));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::vector<uint8_t> WithImportantColours(const PlainBmp& bmp) {
  // A count the window clears when it codes.
  std::vector<uint8_t> bytes = bmp.Build();
  bytes[50] = 7;
  return bytes;
}

// 545 pixels of 24 bits make 1636-byte rows with one fill byte.
const PlainBmp kWide{"wide", 545, 9, 24};
const PlainBmp kWideTopDown{"wide_topdown", 545, -9, 24};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lote, StreamedLikeTheWindow, ::testing::Values(
    StreamCase{"OneChunk",              kWide.Build(),                                     kStreamChunkBytes},
    StreamCase{"ChunkOfOneRow",         kWide.Build(),                                     1636},
    StreamCase{"ChunkEdgesInsideRows",  kWide.Build(),                                     1000},
    StreamCase{"ChunksSpanningRows",    kWide.Build(),                                     4099},
    StreamCase{"TopDownEdgesInRows",    kWideTopDown.Build(),                              1000},
    StreamCase{"RowsTheFileLacks",      Cut(kWide.Build(), 2500),                          1000},
    StreamCase{"OneBitTinyChunks",      PlainBmp{"pal1", 13, 5, 1}.Build(),                3},
    StreamCase{"BitFields",             PlainBmp{"bf", 7, 4, 16, kCompressionBitFields,
                                                 {0xF800, 0x07E0, 0x001F}}.Build(),        5},
    StreamCase{"ColourCountsCleared",   WithImportantColours(PlainBmp{"pal8", 7, 4, 8}),   10}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The whole-picture way keeps what streaming cannot do alike: a run-length
// coded file written back as the window writes it, and the window's own
// refusal of one-row pictures.
TEST(StreamCoding, LeavesOddPicturesToTheWholePictureWay) {
  TempFolder folder;
  const std::string rle = folder.Path("rle.bmp");
  std::filesystem::copy_file(std::string(VENDROLA_TESTDATA) + "/bmpsuite/g/pal8rle.bmp", rle);
  const std::string oneRow = folder.Write("linha.bmp", PlainBmp{"row", 5, 1, 24}.Build());
  const std::string empty = folder.Write("vazia.bmp", {});
  for (const std::string& file : {rle, oneRow, empty}) {
    EXPECT_FALSE(CodeBmpStreaming(file, folder.Path("saida.bmp"), 4711, 64)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("saida.bmp")));

  // A photo replaced by its own coding may be written in place, which must
  // not happen while its pixels are still being read.
  const std::vector<uint8_t> photo = kWide.Build();
  const std::string same = folder.Write("mesma.bmp", photo);
  EXPECT_FALSE(CodeBmpStreaming(same, same, 4711, 1000));
  EXPECT_EQ(ReadBytes(same), photo);
}

TEST(StreamCoding, RefusesWhatTheWindowRefusesAndWritesNothing) {
  TempFolder folder;
  std::vector<uint8_t> notBmp = kWide.Build();
  notBmp[0] = 'X';
  const std::string bad = folder.Write("ruim.bmp", notBmp);
  EXPECT_EQ(
      vendrola::test::MessageOf([&] { CodeBmpStreaming(bad, folder.Path("saida.bmp"), 4711); }),
      "Bitmap image is not valid");
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"ruim.bmp"});
}

}  // namespace
}  // namespace vendrola::lote
