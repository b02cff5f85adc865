#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrola {

class BitmapPicture;

// The seed every coding starts the generator from. Changing it would leave
// every picture scrambled by earlier builds unrecoverable.
inline constexpr uint32_t CodingSeed = 0x1F0B6A35u;

// The generator state, shared by all the coding on one thread; only
// CodeImage touches it.
uint32_t& GeneratorState();

// Scrambles (or, with the same password, restores) the picture in place:
// every byte of every row, fill bytes included, from the top row down, is
// XORed with one keystream byte drawn with the password as range.
// Raises the password's conversion message, or "Erro !" when the picture has
// fewer than two rows; in both cases no pixel has changed.
void CodeImage(BitmapPicture& picture, const std::string& passwordText, uint32_t seed);
// The same with the password already converted (StrToInt); raises only
// "Erro !".
void CodeImage(BitmapPicture& picture, int32_t password, uint32_t seed);

// The shape of a pixel array as it lies in storage: `rows` rows of `stride`
// bytes, top row first when `topDown`, bottom row first otherwise.
struct PixelArrayShape {
  size_t stride = 0;
  size_t rows = 0;
  bool topDown = false;
};

// XORs `count` bytes of a pixel array, starting `offset` bytes into it, with
// the keystream bytes CodeImage gives those very bytes: coding a whole array
// piece by piece, in any pieces and any order, gives what CodeImage gives.
// `range` is the converted password.
void CodePixelRange(uint8_t* bytes, size_t count, uint64_t offset, const PixelArrayShape& shape,
                    uint32_t seed, uint32_t range);

}  // namespace vendrola
