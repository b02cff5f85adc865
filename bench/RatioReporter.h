#pragma once

// The console report of a benchmark program that measures the program's
// work against a baseline of the same work in the same run: to every line
// whose name starts with the measured prefix ("OursJpegToBmpFile") it adds
// that line's time over the time of the baseline's line of the same work
// ("BareJpegToBmpFile") and the same aggregate.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vendrola::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // `counter` holds the ratio of real times; with `cpuToo`, `counter`_cpu
  // holds that of the CPU times.
  RatioReporter(std::string baseline, std::string measured, std::string counter, bool cpuToo)
      : ConsoleReporter(OO_Tabular),
        baseline_(std::move(baseline)),
        measured_(std::move(measured)),
        counter_(std::move(counter)),
        cpuToo_(cpuToo) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    std::vector<Run> withRatios = reports;
    for (Run& run : withRatios) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      if (name.starts_with(baseline_)) {
        baselines_[name.substr(baseline_.size()) + "/" + run.aggregate_name] = times;
      }
      if (!name.starts_with(measured_)) continue;
      const auto found = baselines_.find(name.substr(measured_.size()) + "/" + run.aggregate_name);
      if (found == baselines_.end() || found->second.real <= 0 || found->second.cpu <= 0) continue;
      run.counters[counter_] = benchmark::Counter(times.real / found->second.real);
      if (cpuToo_)
        run.counters[counter_ + "_cpu"] = benchmark::Counter(times.cpu / found->second.cpu);
    }
    ConsoleReporter::ReportRuns(withRatios);
  }

 private:
  struct Times {
    double real, cpu;
  };
  std::string baseline_, measured_, counter_;
  bool cpuToo_;
  std::map<std::string, Times> baselines_;
};

}  // namespace vendrola::bench
