// The password rule and what coding does to a picture.

#include <gtest/gtest.h>

#include "core/BitmapPicture.h"
#include "core/Coder.h"
#include "core/Error.h"
#include "core/Keystream.h"
#include "core/Password.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {

using test::MessageOf;

// --- Password -----------------------------------------------------------------

struct PasswordCase {
  // The password exactly as typed, handed unchanged to StrToInt.
  const char* text;
  // Whether StrToInt must accept the text; `value` is checked only when this is true.
  bool valid;
  int32_t value;
};

class PasswordRule : public testing::TestWithParam<PasswordCase> {};

// A valid text must convert to `value`; any other text must throw a message that quotes the text
// in single quotes, which MessageOf returns as a string.
TEST_P(PasswordRule, ConvertsOrRejects) {
  const PasswordCase& c = GetParam();
  if (c.valid) {
    EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
  } else {
    EXPECT_EQ(MessageOf([&] { StrToInt(c.text); }),
              std::string("'") + c.text + "' is not a valid integer value");
  }
}

// Leading spaces are accepted, but trailing spaces and a leading tab are not. "$", "0x" and "x"
// start hex, and hex fills all 32 bits, so "$FFFFFFFF" gives -1 and "$80000000" gives INT32_MIN,
// while decimal outside the int32 range, such as "2147483648", is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordRule,
    testing::Values(PasswordCase{"0", true, 0}, PasswordCase{"12345678", true, 12345678},
                    PasswordCase{"000042", true, 42}, PasswordCase{"   42", true, 42},
                    PasswordCase{"+7", true, 7}, PasswordCase{"-7", true, -7},
                    PasswordCase{"2147483647", true, 2147483647},
                    PasswordCase{"-2147483648", true, INT32_MIN}, PasswordCase{"$FF", true, 255},
                    PasswordCase{"0x1f", true, 31}, PasswordCase{"x10", true, 16},
                    PasswordCase{"0XaBc", true, 0xABC}, PasswordCase{"$FFFFFFFF", true, -1},
                    PasswordCase{"-$10", true, -16}, PasswordCase{"$80000000", true, INT32_MIN},
                    PasswordCase{"2147483648", false, 0}, PasswordCase{"99999999999", false, 0},
                    PasswordCase{"-2147483649", false, 0}, PasswordCase{"$100000000", false, 0},
                    PasswordCase{"42 ", false, 0}, PasswordCase{"   ", false, 0},
                    PasswordCase{"", false, 0}, PasswordCase{"12a", false, 0},
                    PasswordCase{"\t42", false, 0}, PasswordCase{"+-1", false, 0},
                    PasswordCase{"$", false, 0}, PasswordCase{"0x", false, 0},
                    PasswordCase{"$G1", false, 0}, PasswordCase{"- 1", false, 0}));

// --- Coding -------------------------------------------------------------------

BitmapPicture Picture(int width, int height, uint16_t bitCount, uint8_t start = 3) {
  // Builds a BMP in memory and loads it. Depths of 8 bits or fewer get a gray table of 1 <<
  // bitCount entries, for example 16 at 4 bits, built from i * 0x010101.
  test::InfoBmp b{.width = width, .height = height, .bitCount = bitCount};
  if (bitCount <= 8) {
    for (uint32_t i = 0; i < (1u << bitCount); ++i) b.table.push_back(i * 0x010101);
  }
  // A negative height means top-down rows, so the row count is its absolute value. The pixel bytes
  // are the full stride times rows, fill bytes included, filled by Pattern from `start`.
  const size_t rows = static_cast<size_t>(std::abs(height));
  b.pixels = test::Pattern(BitmapPicture::StrideFor(width, bitCount) * rows, start);
  BitmapPicture p;
  p.LoadFromBytes(b.Build());
  return p;
}

// A copy of the pixel bytes, so that later coding cannot change what a test compares against.
std::vector<uint8_t> Bytes(const BitmapPicture& p) {
  return {p.Pixels().begin(), p.Pixels().end()};
}

// Coding the same picture twice with the same password and seed must restore it, at every depth.
// The colour table stays as it was after both passes.
TEST(CodeImage, CodingTwiceRestoresEveryByte) {
  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    BitmapPicture p = Picture(13, 7, bits);
    const auto original = Bytes(p);
    const auto table = p.ColourTable();
    CodeImage(p, "12345678", CodingSeed);
    EXPECT_NE(Bytes(p), original) << bits;
    EXPECT_EQ(p.ColourTable(), table) << "the colour table is never coded";
    CodeImage(p, "12345678", CodingSeed);
    EXPECT_EQ(Bytes(p), original) << bits;
  }
}

// After "0" and after "1" the pixels are unchanged. After "2", every byte keeps its upper seven
// bits (mask 0xFE), yet at least one byte differs.
TEST(CodeImage, RangesZeroAndOneChangeNothingAndTwoOnlyTheLowBit) {
  BitmapPicture p = Picture(9, 5, 24);
  const auto original = Bytes(p);
  CodeImage(p, "0", CodingSeed);
  EXPECT_EQ(Bytes(p), original);
  CodeImage(p, "1", CodingSeed);
  EXPECT_EQ(Bytes(p), original);
  CodeImage(p, "2", CodingSeed);
  const auto coded = Bytes(p);
  bool anyChanged = false;
  for (size_t i = 0; i < coded.size(); ++i) {
    EXPECT_EQ(coded[i] & 0xFE, original[i] & 0xFE);
    anyChanged |= coded[i] != original[i];
  }
  EXPECT_TRUE(anyChanged);
}

// Texts that parse to the same integer (decimal, padded, "$" or "0x" hex, or signed) must code
// identically.
TEST(CodeImage, EqualValuesScrambleAlike) {
  const char* same[] = {"42", "00042", "   42", "$2A", "0x2a", "+42"};
  BitmapPicture reference = Picture(11, 4, 8);
  CodeImage(reference, "42", CodingSeed);
  for (const char* text : same) {
    BitmapPicture p = Picture(11, 4, 8);
    CodeImage(p, text, CodingSeed);
    EXPECT_EQ(Bytes(p), Bytes(reference)) << text;
  }
  // 32 one-bits count as minus one, a range of 2^32 - 1.
  BitmapPicture minusOne = Picture(11, 4, 8), allOnes = Picture(11, 4, 8);
  CodeImage(minusOne, "-1", CodingSeed);
  CodeImage(allOnes, "$FFFFFFFF", CodingSeed);
  EXPECT_EQ(Bytes(allOnes), Bytes(minusOne));
}

// A row is 545 * 3 = 1635 bytes, rounded up to a stride of 1636. After coding, the generator state
// must equal the seed advanced 1636 * 3 = 4908 steps, so the fill bytes draw keystream too.
TEST(CodeImage, KeystreamRunsFromTheTopRowThroughTheFillBytes) {
  // 545 pixels of 24 bits: 1636 draws a row, the last for the fill byte.
  BitmapPicture p = Picture(545, 3, 24);
  const auto original = Bytes(p);
  CodeImage(p, "2147483647", CodingSeed);
  EXPECT_EQ(GeneratorState(), JumpFor(1636 * 3).Apply(CodingSeed));

  uint32_t state = CodingSeed;
  for (int row = 0; row < 3; ++row) {
    // Row 0 is the top row displayed, and it is stored last: at 2 * 1636 = 3272.
    const size_t at = static_cast<size_t>(2 - row) * 1636;  // bottom-up storage
    for (size_t i = 0; i < 1636; ++i) {
      state = NextState(state);
      // Each byte must be the original XOR the keystream byte for the state after one more step,
      // drawn in display order.
      ASSERT_EQ(p.Pixels()[at + i], original[at + i] ^ KeystreamByte(state, 2147483647u))
          << "row " << row << " byte " << i;
    }
  }
}

TEST(CodeImage, BothRowOrdersMeetTheSameKeystream) {
  BitmapPicture bottomUp = Picture(6, 5, 8), topDown = Picture(6, -5, 8);
  // Give both the same rows as displayed.
  for (int row = 0; row < 5; ++row) {
    // 8 bytes is the stride for 6 pixels at 8 bits, rounded up to a multiple of 4. RowStart
    // indexes rows as displayed, whatever their storage order.
    std::copy_n(bottomUp.RowStart(row), 8, topDown.RowStart(row));
  }
  CodeImage(bottomUp, "777", CodingSeed);
  CodeImage(topDown, "777", CodingSeed);
  for (int row = 0; row < 5; ++row) {
    EXPECT_TRUE(
        std::equal(bottomUp.RowStart(row), bottomUp.RowStart(row) + 8, topDown.RowStart(row)));
  }
}

TEST(CodeImage, FailuresChangeNoPixel) {
  BitmapPicture oneRow = Picture(5, 1, 24);
  const auto original = Bytes(oneRow);
  GeneratorState() = 99;
  // A picture one row high is refused. Its pixels and the generator state, set to 99 just before,
  // are left as they were.
  EXPECT_EQ(MessageOf([&] { CodeImage(oneRow, "123", CodingSeed); }), "Erro !");
  EXPECT_EQ(Bytes(oneRow), original);
  EXPECT_EQ(GeneratorState(), 99u);

  BitmapPicture empty;
  EXPECT_EQ(MessageOf([&] { CodeImage(empty, "123", CodingSeed); }), "Erro !");

  BitmapPicture p = Picture(5, 4, 24);
  const auto before = Bytes(p);
  // A rejected password also leaves the pixels untouched.
  EXPECT_EQ(MessageOf([&] { CodeImage(p, "12 ", CodingSeed); }),
            "'12 ' is not a valid integer value");
  EXPECT_EQ(Bytes(p), before);
  // A rejected password is reported before the row count is looked at.
  EXPECT_EQ(MessageOf([&] { CodeImage(empty, "abc", CodingSeed); }),
            "'abc' is not a valid integer value");
}

// Coding a pixel array piece by piece, as a file is coded while it streams
// through a fixed buffer, must give exactly what CodeImage gives.
struct PieceCase {
  int width;
  int height;  // negative: top-down
  uint16_t bitCount;
  // Bytes per piece. The last piece processed, which starts the array, may be shorter.
  size_t piece;  // bytes per piece; pieces end inside rows unless it divides the stride
};

class CodePixelRangeInPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(CodePixelRangeInPieces, GivesWhatCodeImageGives) {
  const PieceCase& c = GetParam();
  BitmapPicture whole = Picture(c.width, c.height, c.bitCount);
  std::vector<uint8_t> pieces = Bytes(whole);
  CodeImage(whole, "987654", CodingSeed);

  // The shape carries the stride, the row count and whether rows are stored top-down, so
  // CodePixelRange can place any byte offset in its row.
  const PixelArrayShape shape{whole.Stride(), static_cast<size_t>(whole.Height()), c.height < 0};
  // Back to front, so that no piece can lean on the one before it.
  for (size_t end = pieces.size(); end != 0;) {
    // For 545 x 7 at 24 bits, the array is 11452 bytes. With pieces of 1000, the first piece taken
    // is 10452..11452 and the last is 0..452.
    const size_t begin = end > c.piece ? end - c.piece : 0;
    // `begin` is the piece's offset within the whole array. The password is given as its unsigned
    // value rather than as text.
    CodePixelRange(pieces.data() + begin, end - begin, begin, shape, CodingSeed, 987654u);
    end = begin;
  }
  EXPECT_EQ(pieces, Bytes(whole));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, CodePixelRangeInPieces, testing::Values(
    PieceCase{545, 7, 24, 1636},      // one row a piece
    PieceCase{545, 7, 24, 1000},      // pieces end inside rows
    PieceCase{545, -7, 24, 1000},     // top-down
    PieceCase{545, 7, 24, 5000},      // pieces span rows and end inside one
    PieceCase{13, 9, 1, 3},           // pieces smaller than a row
    PieceCase{31, -4, 8, 1 << 20}));  // one piece for the whole array
// clang-format on

}  // namespace
}  // namespace vendrola
