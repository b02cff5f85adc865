#pragma once

// Blocks of a photo's size. Their memory is asked of the system in large
// pages where it gives them: a fresh 72 MB block in ordinary pages costs a
// fault per 4 KiB on its first touch, which on some machines takes longer
// than reading the whole photo from the disk's cache.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vendrola {

// Gives `block` `size` bytes, all zero, in place of what it held. Throws
// std::bad_alloc as the vector would.
void ZeroedLargeBlock(std::vector<uint8_t>& block, size_t size);

}  // namespace vendrola
