// Decoding with the JPEG library: a file's header, and its rows from the top
// for the whole picture, a preview or a conversion (see JpegLibrary.h for
// how errors leave the library).
#include "core/JpegCodec.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/Error.h"
#include "core/JpegLibrary.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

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

JpegHeader ReadHeader(const JpegInput& input) {
  Decompressor d;
  JpegHeader info;
  if (const int code = OrOutOfMemory([&] { return RunHeaderReader(d, input, info); })) {
    ThrowDecodingError(d, code);
  }
  return info;
}

// What a decoding is asked for: the full size at a decoded depth, for a
// conversion, or a reduced picture that fits a box, for a preview.
struct DecodeRequest {
  int decodedDepth = 24;
  int boxWidth = 0;  // 0: the full size
  int boxHeight = 0;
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
void ChooseOutput(jpeg_decompress_struct& cinfo, const DecodeRequest& r) {
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  if (r.boxWidth > 0) {
    cinfo.scale_num =
        ScaleInEighths(cinfo.image_width, cinfo.image_height, r.boxWidth, r.boxHeight);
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
      if (r.decodedDepth == 8) {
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
bool LimitMemory(jpeg_decompress_struct& cinfo, const DecodeRequest& r) {
  uint64_t limit;
  if (r.boxWidth > 0) {
    // A preview is cheap or not made: the full-size picture decides, as the
    // library keeps a progressive file's every coefficient whatever the scale.
    const uint64_t fullBytes =
        BitmapPicture::StrideFor(cinfo.image_width, 24) * uint64_t{cinfo.image_height};
    if (fullBytes > kThumbnailMaxFullBytes) return false;
    limit = kThumbnailMaxFullBytes;
  } else {
    // A conversion writes its picture a band at a time, but the cap is that
    // of a picture held whole, which the program's every other way of
    // decoding must be able to hold.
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

// The size, depth and colours of the rows the library is about to make.
DecodedFormat FormatOf(const jpeg_decompress_struct& cinfo) {
  DecodedFormat f;
  f.width = static_cast<int>(cinfo.output_width);
  f.height = static_cast<int>(cinfo.output_height);
  f.bitCount = cinfo.quantize_colors ? 8 : 24;
  if (cinfo.quantize_colors) {
    const int count = std::min(cinfo.actual_number_of_colors, 256);
    const bool gray = cinfo.out_color_components == 1;
    for (int i = 0; i < count; ++i) {
      f.colours.push_back(RgbQuad{cinfo.colormap[gray ? 0 : 2][i], cinfo.colormap[gray ? 0 : 1][i],
                                  cinfo.colormap[0][i], 0});
    }
  }
  return f;
}

// One CMYK row into blue, green, red. Files marked by Adobe software hold
// the inks inverted (0 is full ink), which most photo software writes.
void StoreInkRow(const uint8_t* in, bool invertedInk, uint8_t* out, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!invertedInk) {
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

}  // namespace

struct JpegRowDecoder::State {
  explicit State(JpegInput in) : input(in) {}
  JpegInput input;
  Decompressor d;
  DecodedFormat format;
  std::vector<uint8_t> inkRow;  // CMYK samples of one row, for four-component files
  bool invertedInk = false;     // Adobe's inverted CMYK
  size_t rowsRead = 0;          // by the last ReadRows
  bool reduced = false;         // for a preview, to fit a box
};

namespace {

// Every library call up to the first row. Returns 0, or the library's
// message code when it gave up.
int RunStart(JpegRowDecoder::State& s, const DecodeRequest& request) {
  Decompressor& d = s.d;
  if (setjmp(d.err.jump)) return d.err.code;
  StartReading(d, s.input);
  ChooseOutput(d.cinfo, request);
  jpeg_calc_output_dimensions(&d.cinfo);
  if (!LimitMemory(d.cinfo, request)) return JERR_OUT_OF_MEMORY;
  jpeg_start_decompress(&d.cinfo);
  return 0;
}

// Decodes rows into `rows`, one library call each, counting them in the
// state. Returns 0 or the library's message code.
int RunReadRows(JpegRowDecoder::State& s, std::span<uint8_t* const> rows) {
  Decompressor& d = s.d;
  if (setjmp(d.err.jump)) return d.err.code;
  const bool ink = !s.inkRow.empty();
  for (uint8_t* row : rows) {
    JSAMPROW sampleRow = ink ? s.inkRow.data() : row;
    if (jpeg_read_scanlines(&d.cinfo, &sampleRow, 1) != 1) break;
    if (ink) StoreInkRow(s.inkRow.data(), s.invertedInk, row, d.cinfo.output_width);
    ++s.rowsRead;
  }
  return 0;
}

int RunFinish(Decompressor& d) {
  if (setjmp(d.err.jump)) return d.err.code;
  jpeg_finish_decompress(&d.cinfo);
  return 0;
}

void StartDecoding(JpegRowDecoder::State& s, const DecodeRequest& request) {
  s.reduced = request.boxWidth > 0;
  if (const int code = OrOutOfMemory([&] { return RunStart(s, request); })) {
    ThrowDecodingError(s.d, code);
  }
  OrOutOfMemory([&] {
    s.format = FormatOf(s.d.cinfo);
    if (s.d.cinfo.out_color_space == JCS_CMYK) {
      s.inkRow.assign(static_cast<size_t>(s.format.width) * 4, 0);
      s.invertedInk = s.d.cinfo.saw_Adobe_marker != FALSE;
    }
  });
}

BitmapPicture DecodeFull(JpegRowDecoder&& decoder, int decodedDepth) {
  decoder.Start(decodedDepth);
  return decoder.ReadPicture();
}

}  // namespace

JpegRowDecoder::JpegRowDecoder(InputFile& file)
    : state_(OrOutOfMemory([&] { return std::make_unique<State>(JpegInput(file)); })) {}

JpegRowDecoder::JpegRowDecoder(std::span<const uint8_t> data)
    : state_(OrOutOfMemory([&] { return std::make_unique<State>(JpegInput(data)); })) {}

JpegRowDecoder::~JpegRowDecoder() = default;

void JpegRowDecoder::Start(int decodedDepth) {
  StartDecoding(*state_, DecodeRequest{decodedDepth, 0, 0});
}

void JpegRowDecoder::StartReduced(int boxWidth, int boxHeight) {
  StartDecoding(*state_, DecodeRequest{24, std::max(boxWidth, 1), std::max(boxHeight, 1)});
}

const DecodedFormat& JpegRowDecoder::Format() const {
  return state_->format;
}

// The rows go straight into the bitmap picture's rows, which are measured as
// the coder measures them: the distance between rows 0 and 1. A full-size
// picture one row high therefore fails here with "Scan line index out of
// range"; a reduced picture for a preview may be one row high.
BitmapPicture JpegRowDecoder::ReadPicture() {
  const DecodedFormat& f = Format();
  BitmapPicture picture;
  OrOutOfMemory([&] { picture.MakeBlank(f.bitCount, f.width, f.height, f.colours); });
  uint8_t* const row0 = picture.RowStart(0);
  const ptrdiff_t rowDistance = f.height > 1 || !state_->reduced ? picture.RowStart(1) - row0 : 0;
  for (int y = 0; y < f.height; ++y) {
    uint8_t* row = row0 + y * rowDistance;
    if (ReadRows(std::span(&row, 1)) != 1) break;
  }
  Finish();
  return picture;
}

size_t JpegRowDecoder::ReadRows(std::span<uint8_t* const> rows) {
  state_->rowsRead = 0;
  if (const int code = RunReadRows(*state_, rows)) ThrowDecodingError(state_->d, code);
  return state_->rowsRead;
}

void JpegRowDecoder::Finish() {
  if (const int code = RunFinish(state_->d)) ThrowDecodingError(state_->d, code);
}

JpegHeader ReadJpegHeader(InputFile& file) {
  if (file.Size() == 0) return {};
  return ReadHeader(JpegInput(file));
}

JpegHeader ReadJpegHeader(std::span<const uint8_t> data) {
  return data.empty() ? JpegHeader{} : ReadHeader(JpegInput(data));
}

BitmapPicture DecodeJpeg(InputFile& file, int decodedDepth) {
  return DecodeFull(JpegRowDecoder(file), decodedDepth);
}

BitmapPicture DecodeJpeg(std::span<const uint8_t> data, int decodedDepth) {
  return DecodeFull(JpegRowDecoder(data), decodedDepth);
}

}  // namespace vendrola
