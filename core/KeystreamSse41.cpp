// The SSE4.1 path: 16 states in four vectors, 16 keystream bytes per step.
// Compiled with SSE4.1 enabled; called only on processors that have it.
// It gathers its bytes as the AVX2 path does, on one 128-bit quarter.

#include <smmintrin.h>

#include "core/KeystreamPaths.h"

namespace vendrola::detail {
namespace {

constexpr int kLanes = 4;
constexpr size_t kBlockBytes = kStateVectors * kLanes;

// Where the gathering below leaves the byte of lane d of vector v: shufps
// orders the lanes 0, 2, 1, 3 and the blends order the vectors' bytes in
// each 32-bit group 0, 2, 1, 3.
constexpr int kShufpsSlot[4] = {0, 2, 1, 3};
constexpr int kBlendByte[4] = {0, 2, 1, 3};
constexpr LaneStarts<kLanes> kStarts =
    StartsFor<kLanes>([](int v, int d) { return 4 * kShufpsSlot[d] + kBlendByte[v]; });
constexpr LaneJump kBlockJump = JumpOver(kBlockBytes);

// The upper halves of state * range, lanes in the order 0, 2, 1, 3.
__m128i DrawResults(__m128i states, __m128i range) {
  const __m128i even = _mm_mul_epu32(states, range);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(states, 32), range);
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 1, 3, 1)));
}

}  // namespace

size_t XorKeystreamSse41(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  const size_t blocks = count / kBlockBytes;
  if (blocks == 0) return 0;

  const __m128i seed = _mm_set1_epi32(static_cast<int>(state));
  const __m128i ranges = _mm_set1_epi32(static_cast<int>(range));
  const __m128i stepMul = _mm_set1_epi32(static_cast<int>(kBlockJump.mul));
  const __m128i stepAdd = _mm_set1_epi32(static_cast<int>(kBlockJump.add));
  const __m128i highBytes = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  __m128i states[kStateVectors];
  for (int v = 0; v < kStateVectors; ++v) {
    const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(kStarts.mul[v]));
    const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(kStarts.add[v]));
    states[v] = _mm_add_epi32(_mm_mullo_epi32(seed, mul), add);
  }

  for (size_t block = 0; block < blocks; ++block) {
    __m128i results[kStateVectors];
    for (int v = 0; v < kStateVectors; ++v) {
      results[v] = DrawResults(states[v], ranges);
      states[v] = _mm_add_epi32(_mm_mullo_epi32(states[v], stepMul), stepAdd);
    }
    const __m128i low = _mm_blend_epi16(results[0], _mm_slli_epi32(results[1], 16), 0xAA);
    const __m128i high = _mm_blend_epi16(results[2], _mm_slli_epi32(results[3], 16), 0xAA);
    const __m128i keystream = _mm_blendv_epi8(low, _mm_slli_epi16(high, 8), highBytes);
    __m128i* at = reinterpret_cast<__m128i*>(bytes + block * kBlockBytes);
    _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), keystream));
  }
  return blocks * kBlockBytes;
}

}  // namespace vendrola::detail
