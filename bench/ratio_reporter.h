// A console reporter for benchmarks measured against a yardstick in the same run: it keeps the
// best real time per iteration of every benchmark and prints, at the end, each comparison as
// ours / yardstick (below 1 ours is faster).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kve::bench {

struct Comparison {
  std::string label;
  std::string ours;  // full benchmark names, as the console shows them
  std::string yardstick;
};

// The parts joined into one string (benchmark names and labels).
inline std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      const auto [it, added] = best_.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
      if (!added) it->second = std::min(it->second, run.GetAdjustedRealTime());
    }
  }

  void PrintRatios(const std::vector<Comparison>& comparisons) const {
    std::printf("\nours / yardstick (best times; below 1 ours is faster)\n");
    for (const Comparison& c : comparisons) {
      const auto ours = best_.find(c.ours);
      const auto yardstick = best_.find(c.yardstick);
      if (ours == best_.end() || yardstick == best_.end() || yardstick->second == 0) continue;
      std::printf("  %-52s %6.2f\n", c.label.c_str(), ours->second / yardstick->second);
    }
  }

 private:
  std::map<std::string, double> best_;
};

// The main of such a benchmark program.
inline int RunWithRatios(int argc, char** argv, const std::vector<Comparison>& comparisons) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(comparisons);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kve::bench
