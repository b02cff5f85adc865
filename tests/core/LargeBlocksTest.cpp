// Blocks of a photo's size: whatever a block held before, it comes back the
// size asked, every byte zero, on either side of the large-page threshold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/LargeBlocks.h"

namespace vendrola {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

struct BlockCase {
  const char* name;
  size_t held;  // bytes of 0xAB the block holds before
  size_t size;
};

class LargeBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(LargeBlock, ComesBackZeroedAtItsSize) {
  std::vector<uint8_t> block(GetParam().held, 0xAB);
  ZeroedLargeBlock(block, GetParam().size);
  ASSERT_EQ(block.size(), GetParam().size);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Blocks, LargeBlock, testing::Values(
    BlockCase{"Empty",              0,              0},
    BlockCase{"Small",              0,              4000},
    BlockCase{"SmallOverLarge",     9 * kMiB,       4000},
    BlockCase{"LargeFresh",         0,              9 * kMiB + 3},
    BlockCase{"LargeOverSmall",     4000,           8 * kMiB},
    BlockCase{"LargeOverLarger",    12 * kMiB,      9 * kMiB},
    BlockCase{"LargeOverSmaller",   9 * kMiB,       12 * kMiB}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace vendrola
