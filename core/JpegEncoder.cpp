// Encoding with the JPEG library: rows from the top into a file written a
// piece at a time (see JpegLibrary.h for how errors leave the library).
#include <exception>
#include <vector>

#include "core/JpegCodec.h"
#include "core/JpegLibrary.h"

namespace vendrola {
namespace {

// The encoded file leaves the library in pieces of this size.
constexpr size_t kWritePiece = 64 * 1024;

// The library's destination: one buffer of a piece, written out whenever
// the library fills it, and what is left of it at the end.
struct PieceDestination {
  jpeg_destination_mgr pub{};  // first, so that the library's pointer is ours too
  FileWriter* out = nullptr;
  std::vector<JOCTET> buffer;
  // What writing raised, to be raised again once the library has given up;
  // it must not pass through the library's frames.
  std::exception_ptr failure;
};

// Writes `count` bytes of the buffer; false when writing failed.
bool WritePiece(PieceDestination& dest, size_t count) noexcept {
  try {
    dest.out->Write(dest.buffer.data(), count);
  } catch (...) {
    dest.failure = std::current_exception();
    return false;
  }
  return true;
}

void StartDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<PieceDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer.data();
  dest->pub.free_in_buffer = dest->buffer.size();
}

// The library calls this only with the whole buffer full.
boolean EmptyPiece(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<PieceDestination*>(cinfo->dest);
  // Outside the writer's handler: the jump must not leave one unfinished.
  if (!WritePiece(*dest, dest->buffer.size())) ERREXIT(cinfo, JERR_FILE_WRITE);
  StartDestination(cinfo);
  return TRUE;
}

void EndDestination(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<PieceDestination*>(cinfo->dest);
  if (!WritePiece(*dest, dest->buffer.size() - dest->pub.free_in_buffer)) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

struct Compressor {
  jpeg_compress_struct cinfo{};
  JumpingErrorManager err{};
  PieceDestination destination;
  Compressor() { InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err); }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Every library call of one encoding of a 24-bit picture, rows from the top.
// Returns 0 or the library's message code. The rows' supplier may raise its
// own errors (reading a file): they leave between library calls.
int RunEncoder(Compressor& c, int width, int height, int quality, const JpegRowSupplier& rowAt) {
  if (setjmp(c.err.jump)) return c.err.code;
  jpeg_create_compress(&c.cinfo);
  c.destination.pub.init_destination = StartDestination;
  c.destination.pub.empty_output_buffer = EmptyPiece;
  c.destination.pub.term_destination = EndDestination;
  c.cinfo.dest = &c.destination.pub;
  c.cinfo.image_width = static_cast<JDIMENSION>(width);
  c.cinfo.image_height = static_cast<JDIMENSION>(height);
  c.cinfo.input_components = 3;
  // The rows hold blue, green, red: the library reads them in that order.
  c.cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c.cinfo);
  c.cinfo.dct_method = kDctMethod;
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  jpeg_start_compress(&c.cinfo, TRUE);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    // The library only reads the rows it is given.
    JSAMPROW row = const_cast<uint8_t*>(rowAt(static_cast<int>(c.cinfo.next_scanline)));
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return 0;
}

}  // namespace

void EncodeJpeg(int width, int height, int quality, const JpegRowSupplier& rowAt, FileWriter& out) {
  Compressor c;
  OrOutOfMemory([&] { c.destination.buffer.resize(kWritePiece); });
  c.destination.out = &out;
  if (const int code =
          OrOutOfMemory([&] { return RunEncoder(c, width, height, quality, rowAt); })) {
    if (c.destination.failure)
      OrOutOfMemory([&] { std::rethrow_exception(c.destination.failure); });
    ThrowJpegError(code);
  }
}

std::vector<uint8_t> EncodeJpeg(const BitmapPicture& picture, int quality) {
  if (picture.Empty()) return {};
  // Measured as the coder measures rows: a picture one row high fails here
  // with "Scan line index out of range".
  const uint8_t* row0 = picture.ConstRow(0);
  const ptrdiff_t rowDistance = picture.ConstRow(1) - row0;
  BytesWriter out;
  EncodeJpeg(
      picture.Width(), picture.Height(), quality, [&](int row) { return row0 + row * rowDistance; },
      out);
  return std::move(out.bytes);
}

}  // namespace vendrola
