/*
 * XORs byte buffers with the linear congruential keystream, choosing at run time among the plain
 * loop, a four-lane portable loop and the vector paths. XorKeystream sends whole blocks to the
 * active vector path, advances the state past them with JumpFor, and has the portable loop finish
 * the rest; the portable loop in turn passes its last partial group to the plain loop. The active
 * path is set on first use to the widest the processor supports, and SetKeystreamPath may replace
 * it.
 */
#include "core/Keystream.h"

#include <initializer_list>

#include "core/KeystreamPaths.h"

namespace vendrola {

// The vector paths' compile-time jump is the same as JumpFor.
static_assert([]() consteval {
  // Sample jump lengths, zero and a large one included, are checked while compiling, so that
  // JumpOver and JumpFor cannot drift apart unnoticed.
  for (uint64_t k : {uint64_t{0}, uint64_t{1}, uint64_t{64}, uint64_t{12345678901}}) {
    const detail::LaneJump a = detail::JumpOver(k);
    const LcgJump b = JumpFor(k);
    if (a.mul != b.mul || a.add != b.add) return false;
  }
  return true;
}());

uint32_t XorKeystreamPlain(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  for (size_t i = 0; i < count; ++i) {
    state = NextState(state);
    bytes[i] ^= KeystreamByte(state, range);
  }
  return state;
}

namespace {

// The path for any processor. The plain loop waits on one multiply chain per
// byte; four generators, each four draws apart, keep four chains in flight.
uint32_t XorKeystreamPortable(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  constexpr size_t kLanes = 4;
  constexpr LcgJump kStep = JumpFor(kLanes);
  size_t i = 0;
  // Lanes s0 to s3 hold the states after draws 1 to 4, and each pass moves all four on by four
  // draws. For example, with count 6 this loop XORs bytes 0 to 3 and leaves state at draw 4, and
  // the plain loop then draws for bytes 4 and 5.
  if (count >= kLanes) {
    uint32_t s0 = NextState(state);
    uint32_t s1 = NextState(s0);
    uint32_t s2 = NextState(s1);
    uint32_t s3 = NextState(s2);
    for (; i + kLanes <= count; i += kLanes) {
      bytes[i] ^= KeystreamByte(s0, range);
      bytes[i + 1] ^= KeystreamByte(s1, range);
      bytes[i + 2] ^= KeystreamByte(s2, range);
      bytes[i + 3] ^= KeystreamByte(s3, range);
      // Holds the state of the group's last byte, so that the tail and the returned state continue
      // from it.
      state = s3;
      s0 = kStep.Apply(s0);
      s1 = kStep.Apply(s1);
      s2 = kStep.Apply(s2);
      s3 = kStep.Apply(s3);
    }
  }
  return XorKeystreamPlain(bytes + i, count - i, state, range);
}

bool Supports(KeystreamPath path) {
  switch (path) {
    case KeystreamPath::Portable:
      return true;
#if VENDROLA_KEYSTREAM_X86
    case KeystreamPath::Sse41:
      // __builtin_cpu_init fills the processor data that __builtin_cpu_supports reads.
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse4.1");
    case KeystreamPath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case KeystreamPath::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#else
    default:
      return false;
#endif
  }
  return false;
}

// The widest path the processor offers.
KeystreamPath WidestPath() {
  for (KeystreamPath path : {KeystreamPath::Avx512, KeystreamPath::Avx2, KeystreamPath::Sse41}) {
    if (Supports(path)) return path;
  }
  return KeystreamPath::Portable;
}

KeystreamPath& CurrentPath() {
  // Initialised on the first call only; the returned reference lets SetKeystreamPath overwrite it.
  static KeystreamPath path = WidestPath();
  return path;
}

}  // namespace

uint32_t XorKeystream(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  size_t done = 0;
  switch (CurrentPath()) {
#if VENDROLA_KEYSTREAM_X86
    case KeystreamPath::Avx512:
      done = detail::XorKeystreamAvx512(bytes, count, state, range);
      break;
    case KeystreamPath::Avx2:
      done = detail::XorKeystreamAvx2(bytes, count, state, range);
      break;
    case KeystreamPath::Sse41:
      done = detail::XorKeystreamSse41(bytes, count, state, range);
      break;
#endif
    default:
      break;
  }
  // The vector paths leave the state alone; jumping over their bytes gives
  // the state the rest starts from.
  if (done != 0) state = JumpFor(done).Apply(state);
  // When done equals count, the portable loop draws nothing and returns state unchanged.
  return XorKeystreamPortable(bytes + done, count - done, state, range);
}

KeystreamPath ActiveKeystreamPath() {
  return CurrentPath();
}

bool SetKeystreamPath(KeystreamPath path) {
  if (!Supports(path)) return false;
  CurrentPath() = path;
  return true;
}

const char* KeystreamPathName(KeystreamPath path) {
  switch (path) {
    case KeystreamPath::Portable:
      return "portable";
    case KeystreamPath::Sse41:
      return "sse4.1";
    case KeystreamPath::Avx2:
      return "avx2";
    case KeystreamPath::Avx512:
      return "avx512";
  }
  return "?";
}

}  // namespace vendrola
