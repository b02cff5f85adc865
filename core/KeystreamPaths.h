#pragma once

// The vector paths behind XorKeystream. Each lives in a file of its own that
// is compiled for its instruction set, and is called only once the processor
// has been found to have that set. Those files see nothing but this header:
// constants, and functions evaluated only while compiling (consteval). Were
// they to call an inline function shared with other files, the linker could
// keep the copy compiled for a wider instruction set and hand it to code
// that runs on any processor.

#include <cstddef>
#include <cstdint>

#include "core/KeystreamLcg.h"

namespace vendrola::detail {

// The generator's state after k draws is mul * state + add.
struct LaneJump {
  uint32_t mul = 1;
  uint32_t add = 0;
};

// The jump over k draws, by repeated squaring of the one-draw step; the
// same as JumpFor, which the vector paths must not see. Keystream.cpp
// checks that the two agree.
consteval LaneJump JumpOver(uint64_t k) {
  LaneJump result;
  LaneJump step{kLcgMultiplier, kLcgIncrement};
  while (k != 0) {
    if (k & 1) result = {result.mul * step.mul, result.add * step.mul + step.add};
    step = {step.mul * step.mul, step.add * step.mul + step.add};
    k >>= 1;
  }
  return result;
}

// The vector paths keep their states in four vectors of `Lanes` 32-bit
// lanes. Which byte of a block each lane draws for is the path's choice:
// it picks the order in which its gathering of results leaves the bytes, so
// that no byte has to be moved again. This is where each lane starts,
// relative to the state before the block.
inline constexpr int kStateVectors = 4;

template <int Lanes>
struct LaneStarts {
  alignas(64) uint32_t mul[kStateVectors][Lanes];
  alignas(64) uint32_t add[kStateVectors][Lanes];
};

// The starts for lanes that draw for byte place(v, d) of the block, lane d
// of vector v. Evaluated only while compiling.
template <int Lanes, typename Place>
consteval LaneStarts<Lanes> StartsFor(Place place) {
  // jumps[k] jumps over k draws, built one draw at a time.
  LaneJump jumps[kStateVectors * Lanes + 1] = {};
  for (int k = 1; k <= kStateVectors * Lanes; ++k) {
    jumps[k] = {jumps[k - 1].mul * kLcgMultiplier,
                jumps[k - 1].add * kLcgMultiplier + kLcgIncrement};
  }
  LaneStarts<Lanes> starts{};
  for (int v = 0; v < kStateVectors; ++v) {
    for (int d = 0; d < Lanes; ++d) {
      const LaneJump jump = jumps[place(v, d) + 1];
      starts.mul[v][d] = jump.mul;
      starts.add[v][d] = jump.add;
    }
  }
  return starts;
}

#if VENDROLA_KEYSTREAM_X86
// Each XORs the longest prefix of `count` bytes that is a whole number of its
// blocks, drawing from `state` exactly as the plain loop would, and returns
// the length of that prefix. The caller finishes the rest.
size_t XorKeystreamSse41(uint8_t* bytes, size_t count, uint32_t state, uint32_t range);
size_t XorKeystreamAvx2(uint8_t* bytes, size_t count, uint32_t state, uint32_t range);
size_t XorKeystreamAvx512(uint8_t* bytes, size_t count, uint32_t state, uint32_t range);
#endif

}  // namespace vendrola::detail
