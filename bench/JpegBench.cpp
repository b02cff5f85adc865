// Converting a 24-megapixel photo both ways, our whole conversion against
// the same JPEG library calls with nothing around them, in one run. The
// column vs_bare is each Ours run's time over its Bare counterpart's, and
// vs_bare_cpu the same on processor time, which other programs on the
// machine disturb less (but which leaves out waiting for the disk).
//
// In memory: from the bytes of the source file, already read, to the bytes
// of the converted file.
// Files: JpgToBmp and BmpToJpg against a bare program that reads the file,
// makes the library calls and writes the result with stdio. Our file writing
// also flushes the new file to disk before moving it over the target; the
// bare one leaves that to the system.
// Skipped segments: a 16 x 16 photo behind 1.3 GB of APP1 segments, which
// the decoder skips, converted to a BMP file. Ours passes over them without
// reading them; the bare program uses the library's own stdio source, which
// reads through every byte it skips. The segments are holes in the file, so
// that it takes little disk (about 80 MB, for the segments' headers).
// Many scans: our decoding of a file of 1000 nearly empty progressive scans,
// which it refuses after the most it allows, against the bare library calls
// decoding a file with just that most. The refusal must keep vs_bare near 1,
// not near the ten times more passes the whole file would make.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "core/BitmapPicture.h"
#include "core/Converter.h"
#include "core/Error.h"
#include "core/JpegPicture.h"
#include "tests/support/JpegEncode.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPhotos.h"

namespace vendrola {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 100;
constexpr int kManyScansSide = 2000;
constexpr int kManyScans = 1000;
constexpr int kSkippedSegments = 20000;

const BitmapPicture& Photo() {
  static const BitmapPicture picture = test::MakePhoto(kWidth, kHeight);
  return picture;
}

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    JpegPicture jpeg;
    jpeg.SetJpegQuality(kQuality);
    jpeg.CopyFrom(Photo());
    return jpeg.Data();
  }();
  return bytes;
}

const std::vector<uint8_t>& PhotoBmp() {
  static const std::vector<uint8_t> bytes = Photo().SaveToBytes();
  return bytes;
}

// The photos the benchmarks read, in a folder of their own.
struct PhotoFiles : test::TempFolder {
  PhotoFiles() {
    test::WriteBytes(Path("photo.bmp"), PhotoBmp());
    test::WriteBytes(Path("photo.jpg"), PhotoJpeg());
  }
};

const PhotoFiles& Files() {
  static const PhotoFiles folder;
  return folder;
}

// ---- the bare library calls ------------------------------------------------

// Decodes into one block of rows, top row first, as blue, green, red; from
// the source `setSource` gives the library.
template <typename SetSource>
uint8_t* BareDecodeFrom(const SetSource& setSource, size_t& rowBytes, int& rows) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  err.emit_message = [](j_common_ptr, int) {};  // a sparse file's warnings
  jpeg_create_decompress(&d);
  setSource(d);
  jpeg_read_header(&d, TRUE);
  d.dct_method = JDCT_FLOAT;
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  rowBytes = (static_cast<size_t>(d.output_width) * 3 + 3) & ~size_t{3};
  rows = static_cast<int>(d.output_height);
  auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * d.output_height));
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels + rowBytes * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

uint8_t* BareDecode(const std::vector<uint8_t>& jpeg, size_t& rowBytes, int& rows) {
  return BareDecodeFrom(
      [&jpeg](jpeg_decompress_struct& d) {
        jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
      },
      rowBytes, rows);
}

// Encodes rows of blue, green, red that lie `rowDistance` bytes apart.
std::vector<uint8_t> BareEncode(const uint8_t* row0, ptrdiff_t rowDistance, int width, int height) {
  test::JpegEncoding e;
  e.input = JCS_EXT_BGR;
  e.quality = kQuality;
  e.dct = JDCT_FLOAT;
  return test::EncodeJpeg(row0, rowDistance, width, height, 3, e);
}

// The BMP file of a decoded picture: header, then the rows bottom-up.
void BareWriteBmp(const uint8_t* pixels, size_t rowBytes, int width, int rows,
                  std::vector<uint8_t>& out) {
  const uint32_t image = static_cast<uint32_t>(rowBytes * rows);
  out.resize(54 + size_t{image});
  const uint32_t fields[] = {
      54 + image, 0, 54, 40, static_cast<uint32_t>(width), static_cast<uint32_t>(rows)};
  std::memset(out.data(), 0, 54);
  out[0] = 'B';
  out[1] = 'M';
  std::memcpy(out.data() + 2, fields, sizeof fields);
  out[26] = 1;
  out[28] = 24;
  std::memcpy(out.data() + 34, &image, 4);
  uint8_t* at = out.data() + 54;
  for (int r = rows - 1; r >= 0; --r, at += rowBytes)
    std::memcpy(at, pixels + rowBytes * r, rowBytes);
}

// Encodes the rows of a bottom-up 24-bit BMP file where they lie.
std::vector<uint8_t> BareEncodeBmp(const std::vector<uint8_t>& bmp) {
  uint32_t offset;
  std::memcpy(&offset, bmp.data() + 10, 4);
  const size_t stride = (static_cast<size_t>(kWidth) * 3 + 3) & ~size_t{3};
  const uint8_t* top = bmp.data() + offset + stride * (kHeight - 1);
  return BareEncode(top, -static_cast<ptrdiff_t>(stride), kWidth, kHeight);
}

// ---- JPEG to BMP: file bytes in, file bytes out ------------------------------

void BareJpegToBmpInMemory(benchmark::State& state) {
  const auto& jpeg = PhotoJpeg();
  for (auto _ : state) {
    size_t rowBytes;
    int rows;
    uint8_t* pixels = BareDecode(jpeg, rowBytes, rows);
    std::vector<uint8_t> bmp;
    BareWriteBmp(pixels, rowBytes, kWidth, rows, bmp);
    std::free(pixels);
    benchmark::DoNotOptimize(bmp.data());
  }
}

void OursJpegToBmpInMemory(benchmark::State& state) {
  const auto& bytes = PhotoJpeg();
  for (auto _ : state) {
    JpegPicture jpeg;
    jpeg.LoadFromBytes(bytes);
    BitmapPicture bitmap;
    bitmap = jpeg.Decoded();
    benchmark::DoNotOptimize(bitmap.SaveToBytes().data());
  }
}

void BareJpegToBmpFile(benchmark::State& state) {
  const std::string source = Files().Path("photo.jpg");
  const std::string target = Files().Path("bare.bmp");
  for (auto _ : state) {
    size_t rowBytes;
    int rows;
    uint8_t* pixels = BareDecode(test::ReadBytes(source), rowBytes, rows);
    std::vector<uint8_t> bmp;
    BareWriteBmp(pixels, rowBytes, kWidth, rows, bmp);
    std::free(pixels);
    test::WriteBytes(target, bmp);
  }
}

void OursJpegToBmpFile(benchmark::State& state) {
  const std::string source = Files().Path("photo.jpg");
  for (auto _ : state) benchmark::DoNotOptimize(JpgToBmp(source));
}

// ---- BMP to JPEG: file bytes in, file bytes out ------------------------------

void BareBmpToJpegInMemory(benchmark::State& state) {
  const auto& bmp = PhotoBmp();
  for (auto _ : state) benchmark::DoNotOptimize(BareEncodeBmp(bmp).data());
}

void OursBmpToJpegInMemory(benchmark::State& state) {
  const auto& bmp = PhotoBmp();
  for (auto _ : state) {
    BitmapPicture bitmap;
    bitmap.LoadFromBytes(bmp);
    JpegPicture jpeg;
    jpeg.SetJpegQuality(kQuality);
    jpeg.CopyFrom(std::move(bitmap));
    benchmark::DoNotOptimize(jpeg.Data().data());
  }
}

void BareBmpToJpegFile(benchmark::State& state) {
  const std::string source = Files().Path("photo.bmp");
  const std::string target = Files().Path("bare.jpg");
  for (auto _ : state) test::WriteBytes(target, BareEncodeBmp(test::ReadBytes(source)));
}

void OursBmpToJpegFile(benchmark::State& state) {
  const std::string source = Files().Path("photo.bmp");
  for (auto _ : state) benchmark::DoNotOptimize(BmpToJpg(source));
}

// ---- skipped segments ------------------------------------------------------------

// The photo behind the segments, written once; the segments' contents are
// left as holes in the file.
const std::string& SegmentsFile() {
  static const std::string path = [] {
    std::vector<uint8_t> samples(16 * 16 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> photo = test::EncodeJpeg(samples.data(), 48, 16, 16, 3);
    const std::string name = Files().Path("segments.jpg");
    test::WriteBehindHugeSegments(name, photo, kSkippedSegments);
    return name;
  }();
  return path;
}

void BareSkippedSegments(benchmark::State& state) {
  const std::string& source = SegmentsFile();
  const std::string target = Files().Path("bare-segments.bmp");
  for (auto _ : state) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    size_t rowBytes;
    int rows;
    uint8_t* pixels =
        BareDecodeFrom([in](jpeg_decompress_struct& d) { jpeg_stdio_src(&d, in); }, rowBytes, rows);
    std::fclose(in);
    std::vector<uint8_t> bmp;
    BareWriteBmp(pixels, rowBytes, 16, rows, bmp);
    std::free(pixels);
    test::WriteBytes(target, bmp);
  }
}

void OursSkippedSegments(benchmark::State& state) {
  const std::string& source = SegmentsFile();
  for (auto _ : state) benchmark::DoNotOptimize(JpgToBmp(source));
}

// ---- many scans ----------------------------------------------------------------

void BareManyScans(benchmark::State& state) {
  const auto jpeg = test::SparseJpeg(kManyScansSide, kManyScansSide, 3, kMaxJpegScans);
  for (auto _ : state) {
    size_t rowBytes;
    int rows;
    std::free(BareDecode(jpeg, rowBytes, rows));
  }
}

void OursManyScans(benchmark::State& state) {
  const auto bytes = test::SparseJpeg(kManyScansSide, kManyScansSide, 3, kManyScans);
  for (auto _ : state) {
    JpegPicture jpeg;
    jpeg.LoadFromBytes(bytes);
    BitmapPicture bitmap;
    try {
      bitmap = jpeg.Decoded();
      state.SkipWithError("a file with too many scans was decoded");
    } catch (const Error&) {
    }
  }
}

#define VENDROLA_JPEG_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

VENDROLA_JPEG_BENCH(BareJpegToBmpInMemory);
VENDROLA_JPEG_BENCH(OursJpegToBmpInMemory);
VENDROLA_JPEG_BENCH(BareJpegToBmpFile);
VENDROLA_JPEG_BENCH(OursJpegToBmpFile);
VENDROLA_JPEG_BENCH(BareBmpToJpegInMemory);
VENDROLA_JPEG_BENCH(OursBmpToJpegInMemory);
VENDROLA_JPEG_BENCH(BareBmpToJpegFile);
VENDROLA_JPEG_BENCH(OursBmpToJpegFile);
VENDROLA_JPEG_BENCH(BareSkippedSegments);
VENDROLA_JPEG_BENCH(OursSkippedSegments);
VENDROLA_JPEG_BENCH(BareManyScans);
VENDROLA_JPEG_BENCH(OursManyScans);

}  // namespace
}  // namespace vendrola

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Photo %d x %d, JPEG of quality %d: %zu bytes\n", vendrola::kWidth, vendrola::kHeight,
              vendrola::kQuality, vendrola::PhotoJpeg().size());
  vendrola::Files();
  vendrola::bench::RatioReporter reporter("Bare", "Ours", "vs_bare", true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
