#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Coder.h"
#include "core/Keystream.h"

namespace vendrola {
namespace {

constexpr KeystreamPath kAllPaths[] = {KeystreamPath::Portable, KeystreamPath::Sse41,
                                       KeystreamPath::Avx2, KeystreamPath::Avx512};

// Bytes that differ from one position to the next, so that a keystream byte
// landing one place off shows.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t salt) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = salt * 2654435761u + 12345u;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  return bytes;
}

// The generator pinned by hand: state := state * 134775813 + 1, byte := low
// 8 bits of the upper half of state * range. With range 2^32 - 1 the upper
// half is state - 1, so the first row's bytes are the low bytes of the
// states 1, 0x08088406, ... less one.
struct KnownAnswer {
  uint32_t seed;
  uint32_t range;
  std::array<uint8_t, 8> bytes;
  uint32_t stateAfter;
};

constexpr KnownAnswer kKnownAnswers[] = {
    {0x00000000u, 0xFFFFFFFFu, {0x00, 0x05, 0x1E, 0x9B, 0x0C, 0x41, 0x4A, 0x77}, 0x296B6D78u},
    {0x1F0B6A35u, 2147483647u, {0x84, 0x98, 0xFF, 0x00, 0x02, 0x0F, 0x4D, 0x85}, 0x946F9F0Du},
    {0x1F0B6A35u, 123456789u, {0x1A, 0xB5, 0x1F, 0x16, 0x97, 0x83, 0x5C, 0xF0}, 0x946F9F0Du},
    {12345u, 1000u, {0x81, 0x21, 0x4F, 0x29, 0x79, 0x55, 0xB7, 0x4F}, 0x144DFC91u},
    {0xDEADBEEFu, 256u, {0x5F, 0x2D, 0x97, 0x92, 0xED, 0xD4, 0x76, 0xCD}, 0xCD725887u},
    {1u, 2u, {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0x5F4B0359u},
    {0xFFFFFFFFu, 3u, {0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x02}, 0xF38BD797u},
};

TEST(Keystream, PlainLoopGivesTheKnownBytes) {
  for (const KnownAnswer& known : kKnownAnswers) {
    SCOPED_TRACE(testing::Message() << "seed " << known.seed << ", range " << known.range);
    std::array<uint8_t, 8> bytes{};
    EXPECT_EQ(XorKeystreamPlain(bytes.data(), bytes.size(), known.seed, known.range),
              known.stateAfter);
    EXPECT_EQ(bytes, known.bytes);
  }
}

TEST(Keystream, JumpForMatchesSteppingOneDrawAtATime) {
  for (uint32_t seed : {0u, 1u, 0x1F0B6A35u, 0xFFFFFFFFu}) {
    uint32_t stepped = seed;
    for (uint64_t k = 0; k <= 5000; ++k) {
      ASSERT_EQ(JumpFor(k).Apply(seed), stepped) << "k " << k << ", seed " << seed;
      stepped = NextState(stepped);
    }
  }
}

// The generator runs through all 2^32 states, so jumping 2^32 - k draws
// undoes a jump of k; a bottom-up picture is walked backwards on this.
TEST(Keystream, JumpingThePeriodMinusKUndoesAJumpOfK) {
  constexpr uint64_t kPeriod = uint64_t{1} << 32;
  const LcgJump whole = JumpFor(kPeriod);
  EXPECT_EQ(whole.mul, 1u);
  EXPECT_EQ(whole.add, 0u);
  for (uint64_t k : {uint64_t{1}, uint64_t{4}, uint64_t{1636}, uint64_t{18000}, kPeriod - 1}) {
    for (uint32_t seed : {0u, 0x1F0B6A35u, 0xFFFFFFFFu}) {
      EXPECT_EQ(JumpFor(kPeriod - k).Apply(JumpFor(k).Apply(seed)), seed) << "k " << k;
    }
  }
}

// Runs every test on one keystream path, skipped when the processor lacks
// it, and puts the default path back afterwards.
class KeystreamPathTest : public testing::TestWithParam<KeystreamPath> {
 protected:
  void SetUp() override {
    defaultPath_ = ActiveKeystreamPath();
    if (!SetKeystreamPath(GetParam())) {
      GTEST_SKIP() << KeystreamPathName(GetParam()) << " is not offered by this processor";
    }
    ASSERT_EQ(ActiveKeystreamPath(), GetParam());
  }
  void TearDown() override { ASSERT_TRUE(SetKeystreamPath(defaultPath_)); }

 private:
  KeystreamPath defaultPath_ = KeystreamPath::Portable;
};

std::string PathTestName(const testing::TestParamInfo<KeystreamPath>& info) {
  std::string name = KeystreamPathName(info.param);
  std::erase(name, '.');
  return name;
}

constexpr uint32_t kRanges[] = {0u,          1u,          2u,          3u,         255u,
                                256u,        1000u,       65537u,      123456789u, 2147483647u,
                                2147483648u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu};

TEST_P(KeystreamPathTest, MatchesThePlainLoopForEveryLengthAndStart) {
  // Buffers with a margin on both sides: a path that writes one byte too
  // many or too few, or starts its blocks at the wrong place, shows in the
  // comparison of the whole buffer.
  constexpr size_t kMargin = 64;
  constexpr size_t kMaxLength = 300;
  for (uint32_t range : kRanges) {
    for (size_t offset : {0, 1, 3, 8, 17, 31, 33}) {
      for (size_t length = 0; length <= kMaxLength; ++length) {
        const uint32_t seed = static_cast<uint32_t>(length * 2654435761u) ^ range;
        std::vector<uint8_t> expected = PatternBytes(offset + length + kMargin, range);
        std::vector<uint8_t> actual = expected;
        const uint32_t expectedState =
            XorKeystreamPlain(expected.data() + offset, length, seed, range);
        const uint32_t actualState = XorKeystream(actual.data() + offset, length, seed, range);
        ASSERT_EQ(actualState, expectedState)
            << "range " << range << ", offset " << offset << ", length " << length;
        ASSERT_EQ(actual, expected)
            << "range " << range << ", offset " << offset << ", length " << length;
      }
    }
  }
}

TEST_P(KeystreamPathTest, MatchesThePlainLoopOverAPictureSizedRun) {
  // Long enough for thousands of block steps, so a wrong step constant or a
  // lane drifting away from its draw cannot hide.
  constexpr size_t kLength = 1 << 18;
  for (uint32_t range : {255u, 123456789u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> expected = PatternBytes(kLength, range);
    std::vector<uint8_t> actual = expected;
    EXPECT_EQ(XorKeystream(actual.data() + 5, kLength - 11, CodingSeed, range),
              XorKeystreamPlain(expected.data() + 5, kLength - 11, CodingSeed, range));
    EXPECT_EQ(actual, expected) << "range " << range;
  }
}

TEST_P(KeystreamPathTest, CodingTwiceRestoresTheBytes) {
  const std::vector<uint8_t> original = PatternBytes(4099, 7);
  std::vector<uint8_t> bytes = original;
  XorKeystream(bytes.data(), bytes.size(), CodingSeed, 123456789u);
  EXPECT_NE(bytes, original);
  XorKeystream(bytes.data(), bytes.size(), CodingSeed, 123456789u);
  EXPECT_EQ(bytes, original);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, KeystreamPathTest, testing::ValuesIn(kAllPaths), PathTestName);

TEST(KeystreamPaths, ChoosingAPathTheProcessorLacksChangesNothing) {
  const KeystreamPath defaultPath = ActiveKeystreamPath();
  ASSERT_TRUE(SetKeystreamPath(KeystreamPath::Portable));
  for (KeystreamPath path : kAllPaths) {
    const bool chosen = SetKeystreamPath(path);
    EXPECT_EQ(ActiveKeystreamPath(), chosen ? path : KeystreamPath::Portable)
        << KeystreamPathName(path);
    ASSERT_TRUE(SetKeystreamPath(KeystreamPath::Portable));
  }
  ASSERT_TRUE(SetKeystreamPath(defaultPath));
}

// Without being told otherwise, coding takes the widest path there is: the
// paths are listed from narrowest to widest, and none wider than the
// default may be on offer.
TEST(KeystreamPaths, DefaultIsTheWidestPathTheProcessorOffers) {
  const KeystreamPath defaultPath = ActiveKeystreamPath();
  for (KeystreamPath path : kAllPaths) {
    if (path > defaultPath) {
      EXPECT_FALSE(SetKeystreamPath(path)) << KeystreamPathName(path);
    }
  }
  ASSERT_TRUE(SetKeystreamPath(defaultPath));
}

// A BMP file with a 40-byte info header, a grey colour table for depths up
// to 8 and rows of pattern bytes; a negative height stores the rows
// top-down.
std::vector<uint8_t> BuildBmp(int bitCount, int32_t width, int32_t height) {
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  const uint32_t stride = static_cast<uint32_t>((width * bitCount + 31) / 32 * 4);
  const uint32_t tableBytes = bitCount <= 8 ? 4u << bitCount : 0;
  const uint32_t pixelOffset = 14 + 40 + tableBytes;
  const uint32_t fileSize = pixelOffset + stride * rows;
  std::vector<uint8_t> file;
  auto u16 = [&](uint32_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  file.push_back('B');
  file.push_back('M');
  u32(fileSize);
  u32(0);
  u32(pixelOffset);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(static_cast<uint32_t>(bitCount));
  u32(0);  // no compression
  u32(stride * rows);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  for (uint32_t i = 0; i < tableBytes / 4; ++i) {
    const uint8_t grey = static_cast<uint8_t>(i * 255 / (tableBytes / 4 - 1));
    file.insert(file.end(), {grey, grey, grey, 0});
  }
  const std::vector<uint8_t> pixels = PatternBytes(stride * rows, fileSize);
  file.insert(file.end(), pixels.begin(), pixels.end());
  EXPECT_EQ(file.size(), fileSize);
  return file;
}

struct PictureCase {
  int bitCount;
  int width;
  int height;  // negative: top-down
  const char* password;
  uint32_t range;  // the password as the generator's range
};

// Odd widths give rows with fill bytes and lengths that are no multiple of
// any vector block; the 24-bit rows of 545 and 1001 pixels are long enough
// to run through many blocks each.
constexpr PictureCase kPictureCases[] = {
    {1, 13, 5, "123456789", 123456789u},
    {1, 13, -5, "123456789", 123456789u},
    {4, 9, 3, "2147483647", 2147483647u},
    {4, 9, -3, "2147483647", 2147483647u},
    {8, 37, 7, "255", 255u},
    {8, 37, -7, "255", 255u},
    {16, 7, 2, "$FFFFFFFF", 0xFFFFFFFFu},
    {16, 7, -2, "$FFFFFFFF", 0xFFFFFFFFu},
    {24, 545, 6, "1000", 1000u},
    {24, 545, -6, "1000", 1000u},
    {24, 1001, 3, "-123456789", 4171510507u},
    {24, 1001, -3, "-123456789", 4171510507u},
    {32, 19, 4, "256", 256u},
    {32, 19, -4, "256", 256u},
};

class CodeImagePathTest : public testing::TestWithParam<std::tuple<KeystreamPath, PictureCase>> {
 protected:
  void SetUp() override {
    defaultPath_ = ActiveKeystreamPath();
    if (!SetKeystreamPath(std::get<0>(GetParam()))) GTEST_SKIP();
  }
  void TearDown() override { ASSERT_TRUE(SetKeystreamPath(defaultPath_)); }

 private:
  KeystreamPath defaultPath_ = KeystreamPath::Portable;
};

// What coding must give: the rows from the top as displayed, every byte of
// each in address order, all draws in one sequence from the seed.
std::vector<std::vector<uint8_t>> CodeRowsFromTheTop(const BitmapPicture& picture, uint32_t range,
                                                     uint32_t seed, uint32_t& state) {
  std::vector<std::vector<uint8_t>> rows;
  state = seed;
  for (int row = 0; row < picture.Height(); ++row) {
    const uint8_t* start = picture.ConstRow(row);
    rows.emplace_back(start, start + picture.Stride());
    state = XorKeystreamPlain(rows.back().data(), rows.back().size(), state, range);
  }
  return rows;
}

void ExpectCodedLikeTheReference(BitmapPicture& picture, const std::string& password,
                                 uint32_t range) {
  uint32_t expectedState = 0;
  const auto expectedRows = CodeRowsFromTheTop(picture, range, CodingSeed, expectedState);
  GeneratorState() = 0;
  CodeImage(picture, password, CodingSeed);
  EXPECT_EQ(GeneratorState(), expectedState);
  for (int row = 0; row < picture.Height(); ++row) {
    const uint8_t* start = picture.ConstRow(row);
    ASSERT_EQ(std::vector<uint8_t>(start, start + picture.Stride()), expectedRows[size_t(row)])
        << "row " << row;
  }
}

TEST_P(CodeImagePathTest, CodesLikeTheRowsFromTheTopInOneSequence) {
  const PictureCase& shape = std::get<1>(GetParam());
  BitmapPicture picture;
  picture.LoadFromBytes(BuildBmp(shape.bitCount, shape.width, shape.height));
  ASSERT_EQ(picture.TopDown(), shape.height < 0);
  ExpectCodedLikeTheReference(picture, shape.password, shape.range);
}

INSTANTIATE_TEST_SUITE_P(EveryPathAndPicture, CodeImagePathTest,
                         testing::Combine(testing::ValuesIn(kAllPaths),
                                          testing::ValuesIn(kPictureCases)),
                         [](const testing::TestParamInfo<CodeImagePathTest::ParamType>& info) {
                           const PictureCase& shape = std::get<1>(info.param);
                           std::string name = KeystreamPathName(std::get<0>(info.param));
                           std::erase(name, '.');
                           return name + "_" + std::to_string(shape.bitCount) + "bit_" +
                                  std::to_string(shape.width) + "x" +
                                  std::to_string(shape.height < 0 ? -shape.height : shape.height) +
                                  (shape.height < 0 ? "_topdown" : "_bottomup");
                         });

// A picture made blank and filled through its rows, as the JPEG decoder
// makes them: bottom-up, coded twice with one password it is restored.
TEST(CodeImage, BlankPictureFilledThroughItsRowsCodesLikeTheReferenceAndBack) {
  BitmapPicture picture;
  picture.MakeBlank(24, 333, 9, {});
  for (int row = 0; row < picture.Height(); ++row) {
    const std::vector<uint8_t> bytes = PatternBytes(picture.Stride(), uint32_t(row));
    std::copy(bytes.begin(), bytes.end(), picture.RowStart(row));
  }
  const std::vector<uint8_t> original(picture.Pixels().begin(), picture.Pixels().end());
  ExpectCodedLikeTheReference(picture, "987654321", 987654321u);
  CodeImage(picture, "987654321", CodingSeed);
  EXPECT_EQ(std::vector<uint8_t>(picture.Pixels().begin(), picture.Pixels().end()), original);
}

}  // namespace
}  // namespace vendrola
