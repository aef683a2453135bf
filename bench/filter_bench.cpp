// FilterImage (the monochrome and the subtract filter) and BlendThroughToneCurve on a 1920 x
// 1080 BGRA image, against memcpy of the same bytes (the memory ceiling): on one thread, and
// split on every logical processor. Prints ours / memcpy at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "graphics/filters/filter_image.h"
#include "graphics/filters/tone_curve.h"

namespace kve {
namespace {

using bench::FramePair;
using bench::kFrameBytes;

// Runs body(frame, parallel) with range(0) threads (1: no pool).
template <typename Body>
void OnThreads(benchmark::State& state, Body body) {
  FramePair frame(kPixel32, kPixel32);
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  const bench::ScopedImagePool pool(workers);
  for (auto _ : state) {
    body(frame, workers > 1);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

void BM_Monochrome(benchmark::State& state) {
  OnThreads(state, [](FramePair& p, bool parallel) {
    FilterImage(p.destination, p.source, kFilterMonochrome, 0xFFC080, 200, parallel);
  });
}

void BM_Subtract(benchmark::State& state) {
  OnThreads(state, [](FramePair& p, bool parallel) {
    FilterImage(p.destination, p.source, kFilterSubtract, 0x40302010, 200, parallel);
  });
}

void BM_ToneCurve(benchmark::State& state) {
  ToneCurveList curves;
  const ToneCurvePoint via[3] = {{64, 160}, {128, 100}, {200, 230}};
  curves.Build(1, via);
  OnThreads(state, [&curves](FramePair& p, bool parallel) {
    BlendThroughToneCurve(p.destination, p.source, 0xFFE0C0, 128, curves.Find(1), 0x808080, 8, 192,
                          parallel);
  });
}

// The same bytes copied, on one thread (the split runs are compared with it too).
void BM_Memcpy(benchmark::State& state) {
  FramePair frame(kPixel32, kPixel32);
  for (auto _ : state) {
    std::memcpy(frame.destination_bytes.data(), frame.source_bytes.data(), kFrameBytes);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

BENCHMARK(BM_Monochrome)
    ->Arg(1)
    ->Arg(bench::kAllWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Subtract)
    ->Arg(1)
    ->Arg(bench::kAllWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ToneCurve)
    ->Arg(1)
    ->Arg(bench::kAllWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  for (const char* name : {"Monochrome", "Subtract", "ToneCurve"}) {
    for (int threads : {1, kve::bench::kAllWorkers}) {
      const std::string t = std::to_string(threads);
      comparisons.push_back({Join({name, " / memcpy, ", t, " thread(s)"}),
                             Join({"BM_", name, "/", t, "/real_time"}), "BM_Memcpy/real_time"});
    }
  }
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}
