// The console reporter of the benchmarks that print a summary at the end: it shows the usual
// table and keeps, per benchmark name (as registered, without arguments), the best real time of
// its runs over repetitions and rounds, in the benchmark's own time unit.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kve::bench {

class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      const double time = run.GetAdjustedRealTime();
      auto [it, added] = best_.emplace(run.run_name.function_name, time);
      if (!added) it->second = std::min(it->second, time);
    }
  }

  // 0 when no run of that name finished.
  double Best(const std::string& name) const {
    auto it = best_.find(name);
    return it != best_.end() ? it->second : 0;
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace kve::bench
