#pragma once

// What LargeBlocks.cpp asks of the system; LargeBlocksPosix.cpp and
// LargeBlocksWindows.cpp each give it.

#include <cstddef>

namespace vendrola::large_blocks_system {

// Asks that the `bytes` from `start`, not yet touched, be given large pages.
// Only advice: where the system has none to give, nothing changes.
void AdviseLargePages(void* start, size_t bytes);

}  // namespace vendrola::large_blocks_system
