// The plumbing every use of the JPEG library shares: the error manager that
// jumps out of it, the limit on scans, and the source that reads a file in
// pieces (see JpegLibrary.h).
#include <cerrno>
#include <new>

#include "core/Error.h"
#include "core/JpegCodec.h"
#include "core/JpegLibrary.h"
#include "core/Messages.h"

namespace vendrola {

// The message codes users see are those of the library's version 6b. This
// library keeps that numbering for every code 6b has and adds its own codes
// after the last of them, which these checks pin.
static_assert(JERR_INPUT_EMPTY == 42 && JERR_NO_IMAGE == 51 && JERR_NO_SOI == 53);
static_assert(JWRN_TOO_MUCH_DATA == 123, "message codes no longer follow version 6b");

// A file that goes on past kMaxJpegScans scans is refused with this code,
// the library's own for progressive parameters it cannot accept.
constexpr int kTooManyScans = JERR_BAD_PROGRESSION;
static_assert(kTooManyScans == 16);

namespace {

void JumpOut(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
  err->code = err->pub.msg_code;
  std::longjmp(err->jump, 1);
}

// Warnings (a file cut short, corrupt data the library gets past) and
// trace messages are ignored.
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

// Called by the library as it reads; ends a file with too many scans before
// the next pass over the picture.
void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    ERREXIT(cinfo, kTooManyScans);
  }
}

// Set by tests only, before any decoding; read by every decoding.
size_t readPiece = kJpegReadPiece;

// The first piece after a skip is short: what follows a skipped segment is
// most often the next segment's marker and length, and one more skip.
constexpr size_t kPieceAfterSkip = 4096;

// Skipping only moves the offset of the next piece, so that segments the
// library passes over are never read. The library gets the same bytes
// wherever the pieces end. It decodes Huffman-coded data by a faster route
// while its buffer holds enough of it, though, and on corrupt data the two
// routes can make different pictures: a corrupt file larger than a piece
// may show differently than it would from one buffer of the whole file, as
// it may through the library's own file source.
void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillPiece(j_decompress_ptr cinfo) noexcept {
  auto* src = reinterpret_cast<PieceSource*>(cinfo->src);
  const size_t piece = src->skipped && readPiece > kPieceAfterSkip ? kPieceAfterSkip : readPiece;
  src->skipped = false;
  size_t got = 0;
  try {
    got = src->input->ReadAt(src->next, std::span<uint8_t>(src->buffer.get(), piece));
  } catch (...) {
    src->failure = std::current_exception();
  }
  // Outside the handler: the jump must not leave one unfinished.
  if (src->failure) ERREXIT(cinfo, JERR_FILE_READ);
  if (got == 0) {
    // No byte at all is the library's "empty input"; an end after data gives
    // an end-of-image marker, which the library takes for a file cut short.
    if (src->next == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer.get();
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->next += got;
  src->pub.next_input_byte = src->buffer.get();
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

void SkipBytes(j_decompress_ptr cinfo, long count) noexcept {
  if (count <= 0) return;
  auto* src = reinterpret_cast<PieceSource*>(cinfo->src);
  const auto bytes = static_cast<unsigned long>(count);
  if (bytes <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += bytes;
    src->pub.bytes_in_buffer -= bytes;
    return;
  }
  src->next += bytes - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  src->skipped = true;
}

}  // namespace

void InstallErrorManager(j_common_ptr cinfo, JumpingErrorManager& err) {
  cinfo->err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpOut;
  err.pub.emit_message = IgnoreMessage;
  err.pub.output_message = IgnoreOutput;
  err.code = 0;
}

// The library's own "out of memory", and its "no backing store", which is
// how it reports that a picture needs more than its memory limit, are the
// program's out-of-memory message like any other failed allocation.
void ThrowJpegError(int code) {
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) ThrowOutOfMemory();
  throw Error(FormatMessage(msg::kJpegError, {std::to_string(code)}));
}

Decompressor::Decompressor() {
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
  progress.progress_monitor = LimitScans;
}

void StartReading(Decompressor& d, const JpegInput& input) {
  PieceSource& src = d.source;
  src.buffer.reset(new JOCTET[kJpegReadPiece]);
  src.input = &input;
  jpeg_create_decompress(&d.cinfo);
  // Creating clears every field but the error manager.
  d.cinfo.progress = &d.progress;
  src.pub.init_source = StartSource;
  src.pub.fill_input_buffer = FillPiece;
  src.pub.skip_input_data = SkipBytes;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = EndSource;
  d.cinfo.src = &src.pub;
  // No markers are saved: the library skips every segment it does not use.
  jpeg_read_header(&d.cinfo, TRUE);
}

void ThrowDecodingError(const Decompressor& d, int code) {
  if (d.source.failure) std::rethrow_exception(d.source.failure);
  ThrowJpegError(code);
}

void SetJpegReadPiece(size_t bytes) {
  readPiece = bytes == 0 || bytes > kJpegReadPiece ? kJpegReadPiece : bytes;
}

}  // namespace vendrola
