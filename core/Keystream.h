#pragma once

#include <cstddef>
#include <cstdint>

#include "core/KeystreamLcg.h"

namespace vendrola {

// The generator: a 32-bit linear congruential state. One draw with range R
// steps the state and yields the upper half of state * R; a keystream byte
// is the low 8 bits of that.
constexpr uint32_t NextState(uint32_t state) {
  return state * kLcgMultiplier + kLcgIncrement;
}

constexpr uint8_t KeystreamByte(uint32_t state, uint32_t range) {
  return static_cast<uint8_t>((uint64_t{state} * range) >> 32);
}

// The state after k draws is mul * state + add (mod 2^32).
struct LcgJump {
  uint32_t mul = 1;
  uint32_t add = 0;
  constexpr uint32_t Apply(uint32_t state) const { return mul * state + add; }
};

// The jump over k draws, by repeated squaring of the one-draw step.
constexpr LcgJump JumpFor(uint64_t k) {
  LcgJump result;                               // identity
  LcgJump step{kLcgMultiplier, kLcgIncrement};  // one draw
  while (k != 0) {
    if (k & 1) result = {result.mul * step.mul, result.add * step.mul + step.add};
    step = {step.mul * step.mul, step.add * step.mul + step.add};
    k >>= 1;
  }
  return result;
}

// XORs `count` bytes with keystream bytes drawn from `state` with `range`,
// one draw per byte in increasing address order, and returns the state after
// the last draw. The plain loop; every faster path gives the same bytes.
uint32_t XorKeystreamPlain(uint8_t* bytes, size_t count, uint32_t state, uint32_t range);

// The same, on the fastest path this processor offers.
uint32_t XorKeystream(uint8_t* bytes, size_t count, uint32_t state, uint32_t range);

// From narrowest to widest. Avx512 needs the F, BW and VBMI parts.
enum class KeystreamPath { Portable, Sse41, Avx2, Avx512 };

// The path XorKeystream takes now: the widest the processor has, unless a
// test or benchmark chose another.
KeystreamPath ActiveKeystreamPath();
// Chooses a path; false (and no change) when the processor lacks it.
bool SetKeystreamPath(KeystreamPath path);
const char* KeystreamPathName(KeystreamPath path);

}  // namespace vendrola
