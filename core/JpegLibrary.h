#pragma once

// What the files that call the JPEG library share: the error manager that
// jumps out of the library, and the source that feeds it input in pieces.
// Only those files (JpegSource.cpp, JpegCodec.cpp, JpegEncoder.cpp) include
// this header; everything else reaches the library through JpegCodec.h.
//
// The library reports a fatal error by calling the error manager's
// error_exit, which must not return. Ours jumps back with longjmp to the
// setjmp of the routine that made the library call, having copied the
// message code out first. Those routines hold only trivially destructible
// locals, so the jump skips no destructor; whatever needs cleaning up lives
// in an object of the caller's (the library object, whose destructor ends
// it, and our pictures and buffers). No C++ exception is ever thrown through
// the library's own frames: ours are thrown only between library calls. The
// callbacks of ours that can meet one, the source's reading of the file and
// the destination's writing, keep it and make the library give up; it is
// thrown again once the library has returned.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>

// The library's headers need size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "core/InputFile.h"

namespace vendrola {

// The library settings behind "best quality" coding, both ways.
constexpr J_DCT_METHOD kDctMethod = JDCT_FLOAT;

struct JumpingErrorManager {
  jpeg_error_mgr pub;  // first, so that the library's pointer is ours too
  std::jmp_buf jump;
  int code;
};

// Makes `err` the library object's error manager: fatal errors jump to
// err.jump, warnings and trace messages are ignored.
void InstallErrorManager(j_common_ptr cinfo, JumpingErrorManager& err);

// The library's message code as the program's message: "JPEG error #%d",
// or the out-of-memory message for the library's own out-of-memory codes.
[[noreturn]] void ThrowJpegError(int code);

// The bytes the library reads: those of an open file, or bytes already in
// memory, taken the same way, a piece at a time from a given offset.
class JpegInput {
 public:
  explicit JpegInput(InputFile& file) : file_(&file) {}
  explicit JpegInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Fills `into` from `offset`, less only where the input ends; returns how
  // many bytes. The file's read errors are raised as InputFile raises them.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    if (file_ != nullptr) return file_->ReadAt(offset, into);
    if (offset >= bytes_.size()) return 0;
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(into.size(), bytes_.size() - offset));
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
  }

 private:
  InputFile* file_ = nullptr;
  std::span<const uint8_t> bytes_;
};

// The library's source of input: one buffer of a piece, filled from the
// input as the library empties it (JpegSource.cpp).
struct PieceSource {
  jpeg_source_mgr pub{};  // first, so that the library's pointer is ours too
  const JpegInput* input = nullptr;
  // kJpegReadPiece bytes; ours rather than the library's, so that they do
  // not count against the library's limit of memory for the picture.
  std::unique_ptr<JOCTET[]> buffer;
  uint64_t next = 0;     // offset of the next piece in the input
  bool skipped = false;  // the buffer was left by a skip
  // What reading the input raised, to be raised again once the library has
  // given up; it must not pass through the library's frames.
  std::exception_ptr failure;
};

// A decompressor that lives as long as the object that holds it; ending it
// is safe whether or not the library got as far as creating it.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  JumpingErrorManager err{};
  jpeg_progress_mgr progress{};
  PieceSource source;
  Decompressor();
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// Creates the library's decompressor, gives it the input as its source and
// reads the file's header. Called between setjmp and the library's return.
void StartReading(Decompressor& d, const JpegInput& input);

// Raises what stopped the library: a failed read of the input as it was
// raised, or the library's message code.
[[noreturn]] void ThrowDecodingError(const Decompressor& d, int code);

}  // namespace vendrola
