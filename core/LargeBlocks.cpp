#include "core/LargeBlocks.h"

#include "core/LargeBlocksSystem.h"

namespace vendrola {
namespace {

// Smaller blocks keep the allocator's ordinary pages.
constexpr size_t kLargeBlockBytes = size_t{8} << 20;

}  // namespace

void ZeroedLargeBlock(std::vector<uint8_t>& block, size_t size) {
  if (size >= kLargeBlockBytes && block.capacity() < size) {
    // A fresh block, advised before anything touches it: the pages a block
    // already has keep their size.
    std::vector<uint8_t>().swap(block);
    block.reserve(size);
    large_blocks_system::AdviseLargePages(block.data(), size);
  }
  block.assign(size, 0);
}

}  // namespace vendrola
