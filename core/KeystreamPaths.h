#pragma once

// The vector paths behind XorKeystream. Each lives in a file of its own that
// is compiled for its instruction set, and is called only once the processor
// has been found to have that set. Nothing here may be an inline function
// that those files call at run time: the linker could keep a copy compiled
// for a wider instruction set and hand it to code that runs on any processor.

#include <cstddef>
#include <cstdint>

#include "Keystream.h"

namespace vendrola::detail {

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
  LaneStarts<Lanes> starts{};
  for (int v = 0; v < kStateVectors; ++v) {
    for (int d = 0; d < Lanes; ++d) {
      const LcgJump jump = JumpFor(uint64_t(place(v, d)) + 1);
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
