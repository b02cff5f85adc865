#pragma once

// The JPEG library's part of the JPEG picture: reading a file's header,
// decoding and encoding. JpegCodec.cpp is the one file that calls the
// library; the picture kind (JpegPicture.cpp) and the preview use this.

#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/InputFile.h"
#include "core/JpegPicture.h"

namespace vendrola {

// The program's out-of-memory message.
[[noreturn]] void ThrowOutOfMemory();

// Runs `work`, a step that allocates, turning a failed allocation into the
// out-of-memory message.
template <typename Work>
decltype(auto) OrOutOfMemory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

// The header of an open file, or of data in memory; nothing for an empty
// one, which fails only when decoded.
JpegHeader ReadJpegHeader(InputFile& file);
JpegHeader ReadJpegHeader(std::span<const uint8_t> data);

// The most data a JPEG picture with this header keeps in memory, and what
// the open file held when it was opened, read whole once its header has
// been read: the rest of a file over that limit is never read.
uint64_t MostKeptJpegBytes(const JpegHeader& header);
std::vector<uint8_t> ReadKeptJpeg(InputFile& file, const JpegHeader& header);

// The full-size picture at the decoded depth (8 or 24 bits), read in
// pieces from the file or from the data.
BitmapPicture DecodeJpeg(InputFile& file, int decodedDepth);
BitmapPicture DecodeJpeg(std::span<const uint8_t> data, int decodedDepth);

// A reduced picture from a file read in pieces (from data in memory, see
// JpegPicture.h).
BitmapPicture DecodeJpegThumbnail(InputFile& file, int boxWidth, int boxHeight);

// Encodes a picture of 24 bits per pixel; an empty one gives empty data.
std::vector<uint8_t> EncodeJpeg(const BitmapPicture& picture, int quality);

}  // namespace vendrola
