#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrola {

// The size of the one buffer a photo's pixels pass through.
inline constexpr size_t kStreamChunkBytes = size_t{4} << 20;

// Codes the BMP file `source` into `target` as the window's open, code and
// save give it, byte for byte, without holding the picture: the headers and
// colour table are read and written first, then the pixel array is read,
// coded and written in pieces of `chunkBytes` in storage order. `range` is
// the converted password. Returns false, having touched nothing, for
// pictures that take the whole-picture way: empty files, run-length coded
// files, pictures of fewer than two rows, and a source that is the target. Raises the window's
// messages for files it refuses and for failed saves.
bool CodeBmpStreaming(const std::string& source, const std::string& target, uint32_t range,
                      size_t chunkBytes = kStreamChunkBytes);

}  // namespace vendrola
