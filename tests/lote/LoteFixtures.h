#pragma once

// What the companion's tests share: files in a folder of their own, a BMP
// whose coded form is worked out independently of the program, and the
// companion's way of writing a message.

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "core/BitmapPicture.h"
#include "core/Coder.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace vendrola::lote::test {
namespace fs = std::filesystem;

using vendrola::test::NamesIn;
using vendrola::test::ReadBytes;
using vendrola::test::ReadText;
using vendrola::test::TempFolder;
using vendrola::test::WriteBytes;
using vendrola::test::WriteText;

// The keystream worked out from the generator's definition, independently of
// the program's own (vectorised) implementation.
inline std::vector<uint8_t> ReferenceKeystream(uint32_t range, size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = CodingSeed;
  for (auto& b : bytes) {
    state = state * 134775813u + 1u;
    b = static_cast<uint8_t>((uint64_t{state} * range) >> 32);
  }
  return bytes;
}

// A BMP file whose header the program's writer gives back exactly (image
// size filled in, colour count equal to the table, no "important" count), so
// that a coded file differs from it only in the pixel bytes.
struct PlainBmp {
  const char* name;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression = kCompressionNone;
  std::vector<uint32_t> masks = {};

  size_t Stride() const { return ((size_t(width) * bitCount + 31) / 32) * 4; }
  size_t Rows() const { return size_t(std::abs(height)); }

  std::vector<uint8_t> Build() const {
    vendrola::test::InfoBmp bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = bitCount;
    bmp.compression = compression;
    bmp.masks = masks;
    if (bitCount <= 8) {
      for (uint32_t i = 0; i < (1u << bitCount); ++i) bmp.table.push_back(i * 0x010305u & 0xFFFFFF);
      bmp.coloursUsed = static_cast<uint32_t>(bmp.table.size());
    }
    bmp.pixels = vendrola::test::Pattern(Stride() * Rows(), 7);
    bmp.imageSize = static_cast<uint32_t>(bmp.pixels.size());
    return bmp.Build();
  }

  // The file as coding with `range` must leave it: the rows XORed from the
  // top row as displayed, fill bytes included, the draws running on from one
  // row to the next.
  std::vector<uint8_t> Coded(uint32_t range) const {
    std::vector<uint8_t> file = Build();
    const size_t offset = vendrola::test::ReadU32(file, 10);
    const std::vector<uint8_t> keys = ReferenceKeystream(range, Stride() * Rows());
    for (size_t stored = 0; stored < Rows(); ++stored) {
      const size_t shown = height < 0 ? stored : Rows() - 1 - stored;
      for (size_t i = 0; i < Stride(); ++i) {
        file[offset + stored * Stride() + i] ^= keys[shown * Stride() + i];
      }
    }
    return file;
  }
};

// Shown by its name in test output, not as raw bytes.
inline void PrintTo(const PlainBmp& bmp, std::ostream* os) {
  *os << bmp.name;
}

// A 24-bit picture of 5 x 3 pixels: one fill byte a row.
inline const PlainBmp kPhoto{"photo", 5, 3, 24};

// One line of the companion on standard error.
inline std::string Line(std::string_view text) {
  return std::string(txt::kProgramName) + ": " + std::string(text) + "\n";
}

inline std::string FileLine(const fs::path& file, std::string_view text) {
  return Line(file.string() + ": " + std::string(text));
}

}  // namespace vendrola::lote::test
