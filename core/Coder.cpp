#include "Coder.h"

#include <cstdlib>

#include "BitmapPicture.h"
#include "Error.h"
#include "Keystream.h"
#include "Messages.h"
#include "Password.h"

namespace vendrola {

uint32_t& GeneratorState() {
  static uint32_t state = 0;
  return state;
}

void CodeImage(BitmapPicture& picture, const std::string& passwordText, uint32_t seed) {
  const uint32_t range = static_cast<uint32_t>(StrToInt(passwordText));

  size_t stride = 0;
  try {
    const uint8_t* row1 = picture.RowStart(1);
    const uint8_t* row0 = picture.RowStart(0);
    stride = static_cast<size_t>(row1 > row0 ? row1 - row0 : row0 - row1);
  } catch (...) {
    throw Error(std::string(msg::kCodingFailed));
  }

  uint32_t& state = GeneratorState();
  state = seed;
  const int rows = picture.Height();
  // Each row's keystream starts where the draws of the rows above it end, so
  // rows can be walked in storage order (memory order), each from its own
  // start state.
  const LcgJump perRow = JumpFor(stride);
  const bool topDown = picture.TopDown();
  if (topDown) {
    uint32_t rowState = seed;
    for (int row = 0; row < rows; ++row) rowState = XorKeystream(picture.RowStart(row), stride, rowState, range);
    state = rowState;
  } else {
    // Bottom-up: the bottom row is first in memory; its keystream starts
    // after (rows - 1) rows of draws.
    uint32_t rowState = JumpFor(uint64_t(stride) * uint64_t(rows - 1)).Apply(seed);
    const uint32_t last = perRow.Apply(rowState);
    // Stepping back one row is the inverse jump: multiplying forward by
    // the jump over (2^32 - stride) draws, which is the period minus stride.
    const LcgJump back = JumpFor((uint64_t{1} << 32) - (stride % (uint64_t{1} << 32)));
    for (int row = rows - 1; row >= 0; --row) {
      XorKeystream(picture.RowStart(row), stride, rowState, range);
      rowState = back.Apply(rowState);
    }
    state = last;
  }
}

}  // namespace vendrola
