#pragma once

#include <cstdint>
#include <string>

namespace vendrola {

class BitmapPicture;

// The seed every coding starts the generator from. Changing it would leave
// every picture scrambled by earlier builds unrecoverable.
inline constexpr uint32_t CodingSeed = 0x1F0B6A35u;

// The generator state, shared by the whole program; only CodeImage touches it.
uint32_t& GeneratorState();

// Scrambles (or, with the same password, restores) the picture in place:
// every byte of every row, fill bytes included, from the top row down, is
// XORed with one keystream byte drawn with the password as range.
// Raises the password's conversion message, or "Erro !" when the picture has
// fewer than two rows; in both cases no pixel has changed.
void CodeImage(BitmapPicture& picture, const std::string& passwordText, uint32_t seed);

}  // namespace vendrola
