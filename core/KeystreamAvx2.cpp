// The AVX2 path: 32 states in four vectors, 32 keystream bytes per step.
// Compiled with AVX2 enabled; called only on processors that have it.
//
// Per step each vector of eight states gives two sets of 64-bit products
// with the range (even lanes, and odd lanes shifted down), one shufps takes
// their upper halves into eight 32-bit results, and three blends, with two
// shifts to set the results' low bytes apart, merge the four vectors' low
// bytes into the 32 keystream bytes. The multiplies bound the speed; the
// rest is kept to the fewest shuffling instructions.

#include <immintrin.h>

#include "core/KeystreamPaths.h"

namespace vendrola::detail {
namespace {

constexpr int kLanes = 8;
constexpr size_t kBlockBytes = kStateVectors * kLanes;

// Where the gathering below leaves the byte of lane d of vector v. The
// shufps puts the lanes of each 128-bit quarter in the order 0, 2, 1, 3, and
// the blends put the vectors' bytes into each 32-bit group in the order 0,
// 2, 1, 3; both orders are their own inverses.
constexpr int kShufpsSlot[4] = {0, 2, 1, 3};
constexpr int kBlendByte[4] = {0, 2, 1, 3};
constexpr LaneStarts<kLanes> kStarts = StartsFor<kLanes>(
    [](int v, int d) { return 16 * (d / 4) + 4 * kShufpsSlot[d % 4] + kBlendByte[v]; });
constexpr LaneJump kBlockJump = JumpOver(kBlockBytes);

// The upper halves of state * range, lanes of each quarter in the order 0, 2,
// 1, 3.
__m256i DrawResults(__m256i states, __m256i range) {
  const __m256i even = _mm256_mul_epu32(states, range);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(states, 32), range);
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd),
                                               _MM_SHUFFLE(3, 1, 3, 1)));
}

}  // namespace

size_t XorKeystreamAvx2(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  const size_t blocks = count / kBlockBytes;
  if (blocks == 0) return 0;

  const __m256i seed = _mm256_set1_epi32(static_cast<int>(state));
  const __m256i ranges = _mm256_set1_epi32(static_cast<int>(range));
  const __m256i stepMul = _mm256_set1_epi32(static_cast<int>(kBlockJump.mul));
  const __m256i stepAdd = _mm256_set1_epi32(static_cast<int>(kBlockJump.add));
  const __m256i highBytes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  __m256i states[kStateVectors];
  for (int v = 0; v < kStateVectors; ++v) {
    const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(kStarts.mul[v]));
    const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(kStarts.add[v]));
    states[v] = _mm256_add_epi32(_mm256_mullo_epi32(seed, mul), add);
  }

  for (size_t block = 0; block < blocks; ++block) {
    __m256i results[kStateVectors];
    for (int v = 0; v < kStateVectors; ++v) {
      results[v] = DrawResults(states[v], ranges);
      states[v] = _mm256_add_epi32(_mm256_mullo_epi32(states[v], stepMul), stepAdd);
    }
    // Bytes 0 and 2 of each 32-bit group from vectors 0 and 1, and from 2
    // and 3; then the second pair moves up one byte into the odd places.
    const __m256i low = _mm256_blend_epi16(results[0], _mm256_slli_epi32(results[1], 16), 0xAA);
    const __m256i high = _mm256_blend_epi16(results[2], _mm256_slli_epi32(results[3], 16), 0xAA);
    const __m256i keystream = _mm256_blendv_epi8(low, _mm256_slli_epi16(high, 8), highBytes);
    __m256i* at = reinterpret_cast<__m256i*>(bytes + block * kBlockBytes);
    _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), keystream));
  }
  return blocks * kBlockBytes;
}

}  // namespace vendrola::detail
