// Everything that calls the JPEG library: reading headers, decoding and
// encoding for the JPEG picture (JpegPicture.cpp).
//
// The library reports a fatal error by calling the error manager's
// error_exit, which must not return. Ours jumps back with longjmp to the
// setjmp of the routine that made the library call, having copied the
// message code out first. Those routines hold only trivially destructible
// locals, so the jump skips no destructor; whatever needs cleaning up lives in
// the caller's frame (the library object, whose destructor ends it, and our
// pictures and buffers). No C++ exception is ever thrown through the
// library's own frames: ours are thrown only between library calls. The one
// callback of ours that can meet one, the source's reading of the file,
// keeps it and makes the library give up; it is thrown again once the
// library has returned.
#include "core/JpegCodec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

// The library's headers need size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "core/Error.h"
#include "core/InputFile.h"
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

// The library settings behind "best quality" decoding.
constexpr J_DCT_METHOD kDctMethod = JDCT_FLOAT;
constexpr int kQuantisedColours = 236;

// What the library may allocate for its own buffers while decoding, per
// pixel of the decoded picture: a progressive file keeps two bytes for every
// sample of every component (up to four) until its last scan, and two-pass
// quantisation keeps three more per pixel. The allowance covers the
// padding of every component to whole blocks and the library's tables.
constexpr uint64_t kLibraryBytesPerPixel = 9;
constexpr uint64_t kLibraryAllowance = uint64_t{64} << 20;

// A reduced picture for a preview is made only from files whose full-size
// picture would be at most this large, and within this much library memory.
constexpr uint64_t kThumbnailMaxFullBytes = kMaxPreviewedBytes;

struct JumpingErrorManager {
  jpeg_error_mgr pub;  // first, so that the library's pointer is ours too
  std::jmp_buf jump;
  int code;
};

void JumpOut(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
  err->code = err->pub.msg_code;
  std::longjmp(err->jump, 1);
}

// Warnings (a file cut short, corrupt data the library gets past) and
// trace messages are ignored.
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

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
[[noreturn]] void ThrowJpegError(int code) {
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) ThrowOutOfMemory();
  throw Error(FormatMessage(msg::kJpegError, {std::to_string(code)}));
}

// Called by the library as it reads; ends a file with too many scans before
// the next pass over the picture.
void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    ERREXIT(cinfo, kTooManyScans);
  }
}

// ---- JPEG input in pieces ----------------------------------------------------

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

size_t readPiece = kJpegReadPiece;

// The first piece after a skip is short: what follows a skipped segment is
// most often the next segment's marker and length, and one more skip.
constexpr size_t kPieceAfterSkip = 4096;

// The library's source of input: one buffer of a piece, filled from the
// input as the library empties it. Skipping only moves the offset of the
// next piece, so that segments the library passes over are never read.
// The library gets the same bytes wherever the pieces end. It decodes
// Huffman-coded data by a faster route while its buffer holds enough of it,
// though, and on corrupt data the two routes can make different pictures:
// a corrupt file larger than a piece may show differently than it would
// from one buffer of the whole file, as it may through the library's own
// file source.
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

// A decompressor that lives as long as the frame that made it; ending it is
// safe whether or not the library got as far as creating it.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  JumpingErrorManager err{};
  jpeg_progress_mgr progress{};
  PieceSource source;
  Decompressor() {
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    progress.progress_monitor = LimitScans;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

struct Compressor {
  jpeg_compress_struct cinfo{};
  JumpingErrorManager err{};
  unsigned char* buffer = nullptr;  // the memory destination's, ours to free
  unsigned long size = 0;
  Compressor() { InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err); }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Raises what stopped the library: a failed read of the input as it was
// raised, or the library's message code.
[[noreturn]] void ThrowDecodingError(const Decompressor& d, int code) {
  if (d.source.failure) std::rethrow_exception(d.source.failure);
  ThrowJpegError(code);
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

// Returns 0, or the library's message code when it gave up.
int RunHeaderReader(Decompressor& d, const JpegInput& input, JpegHeader& info) {
  if (setjmp(d.err.jump)) return d.err.code;
  StartReading(d, input);
  info.width = static_cast<int>(d.cinfo.image_width);
  info.height = static_cast<int>(d.cinfo.image_height);
  info.grayscale = d.cinfo.num_components == 1;
  info.progressive = d.cinfo.progressive_mode != FALSE;
  return 0;
}

// Where decoded rows go: straight into the bitmap picture's rows, or, for
// four-component files, into a row of their own first.
struct DecodeTarget {
  BitmapPicture* picture = nullptr;
  int decodedDepth = 24;
  // A reduced picture that fits a box of this size, for a preview; 0: the
  // full size, for a conversion.
  int boxWidth = 0;
  int boxHeight = 0;
  uint8_t* row0 = nullptr;
  ptrdiff_t rowDistance = 0;
  std::vector<uint8_t> inkRow;  // CMYK samples of one row
  bool invertedInk = false;     // Adobe's inverted CMYK
};

// The smallest of the library's scales n/8 at which a picture still fills
// the box as it is shown there, its proportions kept.
unsigned ScaleInEighths(JDIMENSION width, JDIMENSION height, int boxWidth, int boxHeight) {
  const uint64_t byWidth = (uint64_t{8} * static_cast<unsigned>(boxWidth) + width - 1) / width;
  const uint64_t byHeight = (uint64_t{8} * static_cast<unsigned>(boxHeight) + height - 1) / height;
  const uint64_t eighths = byWidth < byHeight ? byWidth : byHeight;
  return eighths < 1 ? 1 : eighths > 8 ? 8 : static_cast<unsigned>(eighths);
}

// The library's output settings for a file whose header has been read.
void ChooseOutput(jpeg_decompress_struct& cinfo, const DecodeTarget& t) {
  const int decodedDepth = t.decodedDepth;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  if (t.boxWidth > 0) {
    cinfo.scale_num =
        ScaleInEighths(cinfo.image_width, cinfo.image_height, t.boxWidth, t.boxHeight);
    cinfo.scale_denom = 8;
  }
  cinfo.do_block_smoothing = TRUE;
  cinfo.dct_method = kDctMethod;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.dither_mode = JDITHER_FS;
  cinfo.two_pass_quantize = TRUE;
  cinfo.buffered_image = FALSE;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      // One output component: the library's one-pass quantiser gives 236
      // evenly spaced gray levels.
      cinfo.out_color_space = JCS_GRAYSCALE;
      cinfo.quantize_colors = TRUE;
      cinfo.desired_number_of_colors = kQuantisedColours;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // Converted to true colour by us, row by row.
      cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      if (decodedDepth == 8) {
        cinfo.out_color_space = JCS_RGB;
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = kQuantisedColours;
      } else {
        // The bitmap's own byte order, so rows need no second pass.
        cinfo.out_color_space = JCS_EXT_BGR;
      }
      break;
  }
}

// Checks the picture the library is about to make against the caps before
// it allocates anything large, and holds the library's own buffers to a
// multiple of that picture. False when the picture is over the cap.
bool LimitMemory(jpeg_decompress_struct& cinfo, const DecodeTarget& t) {
  uint64_t limit;
  if (t.boxWidth > 0) {
    // A preview is cheap or not made: the full-size picture decides, as the
    // library keeps a progressive file's every coefficient whatever the scale.
    const uint64_t fullBytes =
        BitmapPicture::StrideFor(cinfo.image_width, 24) * uint64_t{cinfo.image_height};
    if (fullBytes > kThumbnailMaxFullBytes) return false;
    limit = kThumbnailMaxFullBytes;
  } else {
    const int bitCount = cinfo.quantize_colors ? 8 : 24;
    const uint64_t pixelBytes =
        BitmapPicture::StrideFor(cinfo.output_width, bitCount) * uint64_t{cinfo.output_height};
    if (pixelBytes > kMaxPixelBytes) return false;
    limit = kLibraryBytesPerPixel * cinfo.output_width * uint64_t{cinfo.output_height} +
            kLibraryAllowance;
  }
  // Beyond it the library asks for a backing store, which it has none of.
  cinfo.mem->max_memory_to_use = static_cast<long>(limit < LONG_MAX ? limit : LONG_MAX);
  return true;
}

// Makes the picture for the decoded rows once the library knows their size
// and colours, and measures the distance between rows 0 and 1 as the coder
// does: a picture one row high fails here with "Scan line index out of range".
// A reduced picture for a preview may be one row high.
void PrepareTarget(const jpeg_decompress_struct& cinfo, DecodeTarget& t) {
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  if (cinfo.quantize_colors) {
    RgbQuad colours[256];
    const int count = cinfo.actual_number_of_colors;
    for (int i = 0; i < count && i < 256; ++i) {
      const bool gray = cinfo.out_color_components == 1;
      colours[i].red = cinfo.colormap[0][i];
      colours[i].green = cinfo.colormap[gray ? 0 : 1][i];
      colours[i].blue = cinfo.colormap[gray ? 0 : 2][i];
      colours[i].reserved = 0;
    }
    t.picture->MakeBlank(8, width, height,
                         std::span<const RgbQuad>(colours, count < 256 ? count : 256));
  } else {
    t.picture->MakeBlank(24, width, height, {});
  }
  t.row0 = t.picture->RowStart(0);
  if (height > 1 || t.boxWidth == 0) t.rowDistance = t.picture->RowStart(1) - t.row0;
  if (cinfo.out_color_space == JCS_CMYK) {
    t.inkRow.assign(static_cast<size_t>(width) * 4, 0);
    t.invertedInk = cinfo.saw_Adobe_marker != FALSE;
  }
}

// One CMYK row into blue, green, red. Files marked by Adobe software hold
// the inks inverted (0 is full ink), which most photo software writes.
void StoreInkRow(const DecodeTarget& t, uint8_t* out, JDIMENSION width) {
  const uint8_t* in = t.inkRow.data();
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!t.invertedInk) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

// Every library call of one decoding, rows from the top, one per call.
// Returns 0, or the library's message code when it gave up.
int RunDecoder(Decompressor& d, const JpegInput& input, DecodeTarget& t) {
  if (setjmp(d.err.jump)) return d.err.code;
  StartReading(d, input);
  ChooseOutput(d.cinfo, t);
  jpeg_calc_output_dimensions(&d.cinfo);
  if (!LimitMemory(d.cinfo, t)) return JERR_OUT_OF_MEMORY;
  jpeg_start_decompress(&d.cinfo);
  PrepareTarget(d.cinfo, t);
  const bool ink = d.cinfo.out_color_space == JCS_CMYK;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    uint8_t* row = t.row0 + static_cast<ptrdiff_t>(d.cinfo.output_scanline) * t.rowDistance;
    JSAMPROW sampleRow = ink ? t.inkRow.data() : row;
    if (jpeg_read_scanlines(&d.cinfo, &sampleRow, 1) != 1) break;
    if (ink) StoreInkRow(t, row, d.cinfo.output_width);
  }
  jpeg_finish_decompress(&d.cinfo);
  return 0;
}

// Every library call of one encoding of a 24-bit picture, rows from the top
// whatever the storage order. Returns 0 or the library's message code.
int RunEncoder(Compressor& c, const uint8_t* row0, ptrdiff_t rowDistance, int width, int height,
               int quality) {
  if (setjmp(c.err.jump)) return c.err.code;
  jpeg_create_compress(&c.cinfo);
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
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
    JSAMPROW row =
        const_cast<uint8_t*>(row0 + static_cast<ptrdiff_t>(c.cinfo.next_scanline) * rowDistance);
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return 0;
}

JpegHeader ReadHeader(const JpegInput& input) {
  Decompressor d;
  JpegHeader info;
  if (const int code = OrOutOfMemory([&] { return RunHeaderReader(d, input, info); })) {
    ThrowDecodingError(d, code);
  }
  return info;
}

void Decode(const JpegInput& input, DecodeTarget& target) {
  Decompressor d;
  if (const int code = OrOutOfMemory([&] { return RunDecoder(d, input, target); })) {
    ThrowDecodingError(d, code);
  }
}

BitmapPicture DecodeWhole(const JpegInput& input, int decodedDepth) {
  BitmapPicture picture;
  DecodeTarget target;
  target.picture = &picture;
  target.decodedDepth = decodedDepth;
  Decode(input, target);
  return picture;
}

BitmapPicture DecodeReduced(const JpegInput& input, int boxWidth, int boxHeight) {
  BitmapPicture picture;
  DecodeTarget target;
  target.picture = &picture;
  target.boxWidth = boxWidth > 1 ? boxWidth : 1;
  target.boxHeight = boxHeight > 1 ? boxHeight : 1;
  Decode(input, target);
  return picture;
}

}  // namespace

void SetJpegReadPiece(size_t bytes) {
  readPiece = bytes == 0 || bytes > kJpegReadPiece ? kJpegReadPiece : bytes;
}

[[noreturn]] void ThrowOutOfMemory() {
  throw Error(SystemErrorMessage(ENOMEM));
}

JpegHeader ReadJpegHeader(InputFile& file) {
  if (file.Size() == 0) return {};
  return ReadHeader(JpegInput(file));
}

JpegHeader ReadJpegHeader(std::span<const uint8_t> data) {
  return data.empty() ? JpegHeader{} : ReadHeader(JpegInput(data));
}

BitmapPicture DecodeJpeg(InputFile& file, int decodedDepth) {
  return DecodeWhole(JpegInput(file), decodedDepth);
}

BitmapPicture DecodeJpeg(std::span<const uint8_t> data, int decodedDepth) {
  return DecodeWhole(JpegInput(data), decodedDepth);
}

BitmapPicture DecodeJpegThumbnail(InputFile& file, int boxWidth, int boxHeight) {
  return DecodeReduced(JpegInput(file), boxWidth, boxHeight);
}

BitmapPicture DecodeJpegThumbnail(std::span<const uint8_t> data, int boxWidth, int boxHeight) {
  return DecodeReduced(JpegInput(data), boxWidth, boxHeight);
}

// The most data a JPEG picture with this header keeps in memory.
uint64_t MostKeptJpegBytes(const JpegHeader& header) {
  const uint64_t pictureBytes =
      BitmapPicture::StrideFor(header.width, header.grayscale ? 8 : 24) * uint64_t(header.height);
  return kJpegKeptPerPictureByte * std::min(pictureBytes, kMaxPixelBytes) + kJpegKeptAllowance;
}

// What the open file held when it was opened, once its header has been read:
// the rest of a file over the limit is never read.
std::vector<uint8_t> ReadKeptJpeg(InputFile& file, const JpegHeader& header) {
  if (file.Size() > MostKeptJpegBytes(header)) ThrowOutOfMemory();
  std::vector<uint8_t> data;
  OrOutOfMemory([&] { data.resize(static_cast<size_t>(file.Size())); });
  data.resize(file.ReadAt(0, data));
  return data;
}

// Encodes a picture of 24 bits per pixel; an empty one gives empty data.
std::vector<uint8_t> EncodeJpeg(const BitmapPicture& picture, int quality) {
  if (picture.Empty()) return {};
  const uint8_t* row0 = picture.ConstRow(0);
  const ptrdiff_t rowDistance = picture.ConstRow(1) - row0;
  Compressor c;
  if (const int code =
          RunEncoder(c, row0, rowDistance, picture.Width(), picture.Height(), quality)) {
    ThrowJpegError(code);
  }
  return OrOutOfMemory([&] { return std::vector<uint8_t>(c.buffer, c.buffer + c.size); });
}

}  // namespace vendrola
