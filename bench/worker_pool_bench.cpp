// The worker pool against OpenMP: the cost of one run with an empty job, and a memory-bound band
// job that fills 32 MiB, on 1, 2, 4 and all workers. After the usual table it prints the ratio of
// each pool time to the OpenMP time for the same work (below 1: the pool is faster).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/band_schedule.h"
#include "foundation/threads/worker_pool.h"

namespace {

constexpr std::size_t kFillBytes = 32u << 20;
constexpr std::size_t kBandBytes = 64u << 10;
constexpr std::size_t kBandCount = kFillBytes / kBandBytes;

std::uint32_t EmptyJob(void*) { return 0; }

// Bands handed out as the engine's band jobs hand them out.
struct FillJob {
  kve::BandSchedule schedule;
  unsigned char* bytes;
  int value;

  FillJob(std::uint32_t workers, unsigned char* b, int v)
      : schedule(kBandCount, workers), bytes(b), value(v) {}

  static std::uint32_t Step(void* context) {
    auto* job = static_cast<FillJob*>(context);
    const std::uint32_t band = job->schedule.Next(kve::DCDstrbtdPrcssng::CurrentWorker());
    if (band == kve::BandSchedule::kNoBand) return 0;
    std::memset(job->bytes + std::size_t{band} * kBandBytes, job->value, kBandBytes);
    return 1;
  }
};

void BM_PoolRunLatency(benchmark::State& state) {
  kve::DCDstrbtdPrcssng pool(static_cast<std::uint32_t>(state.range(0)));
  pool.SetJob(&EmptyJob, nullptr);
  for (auto _ : state) pool.Run(1);
}

void BM_OpenMpRegionLatency(benchmark::State& state) {
  int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    { benchmark::ClobberMemory(); }
  }
}

void BM_PoolFill32MiB(benchmark::State& state) {
  kve::DCDstrbtdPrcssng pool(static_cast<std::uint32_t>(state.range(0)));
  std::vector<unsigned char> buffer(kFillBytes, 1);
  int value = 0;
  for (auto _ : state) {
    FillJob job(pool.GetWorkerCount(), buffer.data(), ++value & 0xFF);
    pool.SetJob(&FillJob::Step, &job);
    pool.Run(1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFillBytes);
}

void BM_OpenMpFill32MiB(benchmark::State& state) {
  int threads = static_cast<int>(state.range(0));
  std::vector<unsigned char> buffer(kFillBytes, 1);
  unsigned char* bytes = buffer.data();
  int value = 0;
  for (auto _ : state) {
    int fill = ++value & 0xFF;
#pragma omp parallel for num_threads(threads)
    for (std::size_t band = 0; band < kBandCount; ++band) {
      std::memset(bytes + band * kBandBytes, fill, kBandBytes);
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFillBytes);
}

void WorkerCounts(benchmark::internal::Benchmark* benchmark) {
  int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n : {1, 2, 4}) {
    if (n < all) benchmark->Arg(n);
  }
  benchmark->Arg(all);
}

// Pool and OpenMP alternate per worker count, so that a change of load on the machine hits both.
BENCHMARK(BM_PoolRunLatency)->Apply(WorkerCounts);
BENCHMARK(BM_OpenMpRegionLatency)->Apply(WorkerCounts);
BENCHMARK(BM_PoolFill32MiB)->Apply(WorkerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenMpFill32MiB)->Apply(WorkerCounts)->Unit(benchmark::kMicrosecond);

// Keeps the best time of every benchmark (over repetitions) to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string key = run.run_name.function_name + "/" + run.run_name.args;
      double time = run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate) {
        // Only aggregates are reported with --benchmark_report_aggregates_only.
        if (run.aggregate_name == "median") median_[key] = time;
        continue;
      }
      auto [it, inserted] = best_.emplace(key, time);
      if (!inserted) it->second = std::min(it->second, time);
    }
  }

  void PrintRatios() {
    bool medians = best_.empty();
    if (medians) best_ = median_;
    std::printf("\nPool time / OpenMP time (%s; below 1 the pool is faster)\n",
                medians ? "medians" : "best of the repetitions");
    std::printf("%-10s %10s %12s\n", "workers", "run", "fill 32 MiB");
    for (const auto& [key, time] : best_) {
      if (key.rfind("BM_PoolRunLatency/", 0) != 0) continue;
      std::string args = key.substr(std::strlen("BM_PoolRunLatency/"));
      std::printf("%-10s %10.2f %12.2f\n", args.c_str(),
                  Ratio("BM_PoolRunLatency/", "BM_OpenMpRegionLatency/", args),
                  Ratio("BM_PoolFill32MiB/", "BM_OpenMpFill32MiB/", args));
    }
  }

 private:
  double Ratio(const std::string& pool, const std::string& omp, const std::string& args) const {
    auto a = best_.find(pool + args);
    auto b = best_.find(omp + args);
    if (a == best_.end() || b == best_.end() || b->second == 0) return 0;
    return a->second / b->second;
  }

  std::map<std::string, double> best_;
  std::map<std::string, double> median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
