#pragma once

// What every part of the program that reads JPEG files shares: the caps on
// a file, the size of the pieces it is read in, and what its header tells.

#include <cstddef>
#include <cstdint>

namespace vendrola {

// The most scans a JPEG file may have; decoding one with more fails with
// "JPEG error #16". Every scan of a progressive file is one more pass over
// the whole picture. The library's own progressions use 10 scans or fewer,
// and encoders that tune theirs stay within a few dozen.
inline constexpr int kMaxJpegScans = 100;

// JPEG input reaches the library a piece of at most this many bytes at a
// time, read from the open file (or copied from bytes in memory) as the
// library asks for more. Segments it skips are passed over without being
// read, and a file that is no JPEG fails within its first piece.
inline constexpr size_t kJpegReadPiece = 64 * 1024;

// Sets the size of the pieces, at most kJpegReadPiece (0 restores it): tests
// and the fuzzer make the library meet the end of a piece anywhere.
void SetJpegReadPiece(size_t bytes);

// A JPEG picture the picture holder loads keeps its file's data in memory,
// so that it can write the file back unchanged even when the file is gone
// or changed. The data may be at most kJpegKeptPerPictureByte times the
// bytes of the picture it decodes to (8 bits a pixel for grayscale files, 24
// for the others, counted at most as the largest picture the program makes),
// plus kJpegKeptAllowance for what photo files carry beside the picture:
// camera data, colour profiles, a smaller copy of the photo. Encoders make
// far smaller files of photos, while a file padded with segments the
// library skips could otherwise take any amount of memory for a picture of
// a few pixels. A larger file fails with the out-of-memory message after its
// header, before the rest of it is read.
inline constexpr uint64_t kJpegKeptPerPictureByte = 4;
inline constexpr uint64_t kJpegKeptAllowance = uint64_t{16} << 20;

// What a JPEG file's header tells before anything is decoded.
struct JpegHeader {
  int width = 0;
  int height = 0;
  bool grayscale = false;    // one component
  bool progressive = false;  // progressive mode
};

// The largest picture a preview is made of, and the most library memory it
// may take: a preview is cheap or not made.
inline constexpr uint64_t kMaxPreviewedBytes = uint64_t{128} << 20;

}  // namespace vendrola
