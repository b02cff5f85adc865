#include "core/Coder.h"

#include <algorithm>

#include "core/BitmapPicture.h"
#include "core/Error.h"
#include "core/Keystream.h"
#include "core/Messages.h"
#include "core/Password.h"

namespace vendrola {

uint32_t& GeneratorState() {
  // One per thread: the batch companion codes several photos at once.
  thread_local uint32_t state = 0;
  return state;
}

void CodeImage(BitmapPicture& picture, const std::string& passwordText, uint32_t seed) {
  CodeImage(picture, StrToInt(passwordText), seed);
}

void CodeImage(BitmapPicture& picture, int32_t password, uint32_t seed) {
  const auto range = static_cast<uint32_t>(password);

  size_t stride = 0;
  try {
    const uint8_t* row1 = picture.RowStart(1);
    const uint8_t* row0 = picture.RowStart(0);
    stride = static_cast<size_t>(row1 > row0 ? row1 - row0 : row0 - row1);
  } catch (...) {
    throw Error(std::string(msg::kCodingFailed));
  }

  // Each row's keystream starts where the draws of the rows above it end, so
  // rows can be walked in memory order, each from its own start state. A
  // bottom-up picture has its bottom row first, whose draws start after all
  // the rows above it; the row before it in the keystream is one inverse
  // jump (the generator's period less one row of draws) away.
  const int rows = picture.Height();
  const bool topDown = picture.TopDown();
  const LcgJump back = JumpFor((uint64_t{1} << 32) - stride);
  uint32_t rowState = topDown ? seed : JumpFor(uint64_t{stride} * (rows - 1)).Apply(seed);
  for (int i = 0; i < rows; ++i) {
    const int row = topDown ? i : rows - 1 - i;
    const uint32_t end = XorKeystream(picture.RowStart(row), stride, rowState, range);
    rowState = topDown ? end : back.Apply(rowState);
  }
  // The generator is left where the plain loop, top row to bottom, leaves it.
  GeneratorState() = JumpFor(uint64_t{stride} * rows).Apply(seed);
}

void CodePixelRange(uint8_t* bytes, size_t count, uint64_t offset, const PixelArrayShape& shape,
                    uint32_t seed, uint32_t range) {
  // The keystream runs from the top row down, so a byte's place in it is its
  // offset within its row plus one stride for every row above it. In a
  // top-down array that is the offset itself, whatever rows the piece spans.
  if (shape.topDown) {
    XorKeystream(bytes, count, JumpFor(offset).Apply(seed), range);
    return;
  }
  while (count != 0) {
    const uint64_t storageRow = offset / shape.stride;
    const size_t column = static_cast<size_t>(offset % shape.stride);
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, shape.stride - column));
    const uint64_t rowFromTop = shape.rows - 1 - storageRow;
    const uint32_t state = JumpFor(rowFromTop * shape.stride + column).Apply(seed);
    XorKeystream(bytes, piece, state, range);
    bytes += piece;
    offset += piece;
    count -= piece;
  }
}

}  // namespace vendrola
