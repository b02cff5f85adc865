#pragma once

// A photo-like 24-bit picture for the benchmarks: smooth gradients in every
// channel, rings and noise, so that an encoder has real detail to work on
// and nothing along the way can take a shortcut on uniform data.

#include <algorithm>
#include <cstdint>

#include "core/BitmapPicture.h"

namespace vendrola::test {

inline BitmapPicture MakePhoto(int width, int height) {
  BitmapPicture made;
  made.MakeBlank(24, width, height, {});
  uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = made.RowStart(y);
    for (int x = 0; x < width; ++x, p += 3) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 24) % 13) - 6;
      const int dx = x - width / 2, dy = y - height / 3;
      const int ring = ((dx * dx + dy * dy) >> 14) % 64;
      p[0] = static_cast<uint8_t>(std::clamp(x * 200 / width + ring + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 220 / height + noise, 0, 255));
      p[2] = static_cast<uint8_t>(
          std::clamp((x + y) * 160 / (width + height) + 80 - ring / 2 + noise, 0, 255));
    }
  }
  return made;
}

}  // namespace vendrola::test
