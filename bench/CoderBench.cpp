// Coding a large photo: CodeImage on every keystream path the processor
// offers and the plain loop, each against an in-place XOR of the same bytes
// with a constant, which is as fast as one pass over the pixels can be. The
// column vs_xor is each run's processor time over the baseline's in the same
// run; processor time, because other programs sharing the machine stretch
// the wall-clock time of whatever runs beside them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Coder.h"
#include "core/Keystream.h"

namespace vendrola {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr char kPassword[] = "123456789";
constexpr uint32_t kRange = 123456789u;
constexpr char kBaselineName[] = "XorConstant";

// A 24-bit photo-sized picture (72 MB), bottom-up as pictures from BMP files
// usually are, with bytes that vary.
BitmapPicture& Photo() {
  static BitmapPicture picture = [] {
    BitmapPicture made;
    made.MakeBlank(24, kWidth, kHeight, {});
    uint32_t x = 1;
    for (int row = 0; row < made.Height(); ++row) {
      uint8_t* bytes = made.RowStart(row);
      for (size_t i = 0; i < made.Stride(); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 24);
      }
    }
    return made;
  }();
  return picture;
}

// The first byte of the pixel array, wherever row 0 is.
uint8_t* PixelArray(BitmapPicture& picture) {
  return picture.RowStart(picture.TopDown() ? 0 : picture.Height() - 1);
}

int64_t PixelBytes(const BitmapPicture& picture) {
  return static_cast<int64_t>(picture.Pixels().size());
}

void XorConstant(benchmark::State& state) {
  BitmapPicture& picture = Photo();
  uint8_t* bytes = PixelArray(picture);
  const size_t count = picture.Pixels().size();
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) bytes[i] ^= 0x5A;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(picture));
}

void CodeImageOnPath(benchmark::State& state) {
  const KeystreamPath defaultPath = ActiveKeystreamPath();
  const auto path = static_cast<KeystreamPath>(state.range(0));
  if (!SetKeystreamPath(path)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  BitmapPicture& picture = Photo();
  for (auto _ : state) {
    CodeImage(picture, kPassword, CodingSeed);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(picture));
  state.SetLabel(KeystreamPathName(path));
  SetKeystreamPath(defaultPath);
}

void PlainLoop(benchmark::State& state) {
  BitmapPicture& picture = Photo();
  uint8_t* bytes = PixelArray(picture);
  for (auto _ : state) {
    benchmark::DoNotOptimize(XorKeystreamPlain(bytes, picture.Pixels().size(), CodingSeed, kRange));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(picture));
}

// Benchmarks run in the order they are registered: the baseline first.
BENCHMARK(XorConstant)->Name(kBaselineName)->Unit(benchmark::kMillisecond);
BENCHMARK(CodeImageOnPath)
    ->Name("CodeImage")
    ->Arg(static_cast<int>(KeystreamPath::Avx512))
    ->Arg(static_cast<int>(KeystreamPath::Avx2))
    ->Arg(static_cast<int>(KeystreamPath::Sse41))
    ->Arg(static_cast<int>(KeystreamPath::Portable))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);

// Adds vs_xor, each run's processor time over the baseline's, to every line; runs
// with repetitions compare like with like (mean with mean, and so on).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    std::vector<Run> withRatios = reports;
    for (Run& run : withRatios) {
      // A spread over a spread says nothing.
      if (run.error_occurred || run.aggregate_name == "stddev" || run.aggregate_name == "cv")
        continue;
      const double time = run.GetAdjustedCPUTime();
      if (run.run_name.function_name == kBaselineName) baseline_[run.aggregate_name] = time;
      const auto found = baseline_.find(run.aggregate_name);
      if (found != baseline_.end() && found->second > 0) {
        run.counters["vs_xor"] = benchmark::Counter(time / found->second);
      }
    }
    ConsoleReporter::ReportRuns(withRatios);
  }

 private:
  std::map<std::string, double> baseline_;
};

}  // namespace
}  // namespace vendrola

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Default keystream path: %s\n",
              vendrola::KeystreamPathName(vendrola::ActiveKeystreamPath()));
  vendrola::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
