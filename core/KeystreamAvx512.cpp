// The AVX-512 path: 64 states in four vectors, 64 keystream bytes per step.
// Compiled with AVX-512 F, BW and VBMI enabled; called only on processors
// that have all three.
//
// VBMI's two-table byte permute picks the result byte out of the even and
// the odd products of a vector at once and drops it in its place, so each
// lane can draw for the byte of its own number and no shifting or masking
// is left: one permute per vector and two three-way logic operations, the
// second of which also does the XOR with the pixels.

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers set off its own uninitialised-use warning.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "core/KeystreamPaths.h"

namespace vendrola::detail {
namespace {

constexpr int kLanes = 16;
constexpr size_t kBlockBytes = kStateVectors * kLanes;

// Lane d of vector v draws for byte 16 * v + d.
constexpr LaneStarts<kLanes> kStarts =
    StartsFor<kLanes>([](int v, int d) { return kLanes * v + d; });
constexpr LaneJump kBlockJump = JumpOver(kBlockBytes);

// For vector v, the permute index of bytes 16 * v to 16 * v + 15: the
// result of lane d is byte 4 (the low byte of the upper half) of 64-bit
// product d / 2, from the even products (first table) or the odd ones
// (second table, index + 64).
struct PermuteIndex {
  alignas(64) uint8_t byte[kStateVectors][64];
};
constexpr PermuteIndex kIndex = [] {
  PermuteIndex index{};
  for (int v = 0; v < kStateVectors; ++v) {
    for (int d = 0; d < kLanes; ++d) {
      index.byte[v][kLanes * v + d] = static_cast<uint8_t>((d % 2 ? 64 : 0) + 8 * (d / 2) + 4);
    }
  }
  return index;
}();

// Three-way logic tables: a | b | c, and (a | b) ^ c.
constexpr int kOr3 = 0xFE;
constexpr int kOrXor = 0x56;

}  // namespace

size_t XorKeystreamAvx512(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  const size_t blocks = count / kBlockBytes;
  if (blocks == 0) return 0;

  const __m512i seed = _mm512_set1_epi32(static_cast<int>(state));
  const __m512i ranges = _mm512_set1_epi32(static_cast<int>(range));
  const __m512i stepMul = _mm512_set1_epi32(static_cast<int>(kBlockJump.mul));
  const __m512i stepAdd = _mm512_set1_epi32(static_cast<int>(kBlockJump.add));
  __m512i states[kStateVectors];
  __m512i index[kStateVectors];
  for (int v = 0; v < kStateVectors; ++v) {
    const __m512i mul = _mm512_load_si512(kStarts.mul[v]);
    const __m512i add = _mm512_load_si512(kStarts.add[v]);
    states[v] = _mm512_add_epi32(_mm512_mullo_epi32(seed, mul), add);
    index[v] = _mm512_load_si512(kIndex.byte[v]);
  }

  for (size_t block = 0; block < blocks; ++block) {
    __m512i placed[kStateVectors];
    for (int v = 0; v < kStateVectors; ++v) {
      const __m512i even = _mm512_mul_epu32(states[v], ranges);
      const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(states[v], 32), ranges);
      const __mmask64 own = __mmask64{0xFFFF} << (kLanes * v);
      placed[v] = _mm512_maskz_permutex2var_epi8(own, even, index[v], odd);
      states[v] = _mm512_add_epi32(_mm512_mullo_epi32(states[v], stepMul), stepAdd);
    }
    uint8_t* at = bytes + block * kBlockBytes;
    const __m512i first = _mm512_ternarylogic_epi32(placed[0], placed[1], placed[2], kOr3);
    _mm512_storeu_si512(
        at, _mm512_ternarylogic_epi32(first, placed[3], _mm512_loadu_si512(at), kOrXor));
  }
  return blocks * kBlockBytes;
}

}  // namespace vendrola::detail
