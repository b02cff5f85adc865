#include "Keystream.h"

namespace vendrola {

uint32_t XorKeystreamPlain(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  for (size_t i = 0; i < count; ++i) {
    state = NextState(state);
    bytes[i] ^= KeystreamByte(state, range);
  }
  return state;
}

// Until the vector paths exist every path is the plain loop.
uint32_t XorKeystream(uint8_t* bytes, size_t count, uint32_t state, uint32_t range) {
  return XorKeystreamPlain(bytes, count, state, range);
}

KeystreamPath ActiveKeystreamPath() { return KeystreamPath::Portable; }
bool SetKeystreamPath(KeystreamPath path) { return path == KeystreamPath::Portable; }

const char* KeystreamPathName(KeystreamPath path) {
  switch (path) {
    case KeystreamPath::Portable: return "portable";
    case KeystreamPath::Sse41: return "sse4.1";
    case KeystreamPath::Avx2: return "avx2";
    case KeystreamPath::Avx512: return "avx512";
  }
  return "?";
}

}  // namespace vendrola
