#pragma once

#include <cstdint>

namespace vendrola {

// The generator's constants: one draw takes the 32-bit state to
// state * kLcgMultiplier + kLcgIncrement. Only constants live here, so that
// the vector paths may see them too (see KeystreamPaths.h).
inline constexpr uint32_t kLcgMultiplier = 134775813u;  // 0x08088405
inline constexpr uint32_t kLcgIncrement = 1u;

}  // namespace vendrola
