// FilterImage (the monochrome and the subtract filter) and BlendThroughToneCurve on a 1920 x
// 1080 BGRA image, against memcpy of the same bytes (the memory ceiling): on one thread, and
// split on every logical processor. Prints ours / memcpy at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/filters/filter_image.h"
#include "graphics/filters/tone_curve.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

struct Picture {
  std::vector<std::uint8_t> source_bytes, destination_bytes;
  ImageDescriptor source, destination;

  Picture() : source_bytes(kBytes), destination_bytes(kBytes) {
    std::mt19937 random(1);
    for (auto& b : source_bytes) b = static_cast<std::uint8_t>(random());
    source = {source_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel32, 4};
    destination = {destination_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel32, 4};
  }
};

// Runs body(picture, parallel) with range(0) threads (1: no pool).
template <typename Body>
void OnThreads(benchmark::State& state, Body body) {
  BuildImageTables();
  Picture picture;
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  std::unique_ptr<DCDstrbtdPrcssng> pool;
  if (workers > 1) pool = std::make_unique<DCDstrbtdPrcssng>(workers);
  SetImageJobPool(pool.get());
  for (auto _ : state) {
    body(picture, workers > 1);
    benchmark::DoNotOptimize(picture.destination_bytes.data());
  }
  SetImageJobPool(nullptr);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBytes));
}

void BM_Monochrome(benchmark::State& state) {
  OnThreads(state, [](Picture& p, bool parallel) {
    FilterImage(p.destination, p.source, kFilterMonochrome, 0xFFC080, 200, parallel);
  });
}

void BM_Subtract(benchmark::State& state) {
  OnThreads(state, [](Picture& p, bool parallel) {
    FilterImage(p.destination, p.source, kFilterSubtract, 0x40302010, 200, parallel);
  });
}

void BM_ToneCurve(benchmark::State& state) {
  ToneCurveList curves;
  const ToneCurvePoint via[3] = {{64, 160}, {128, 100}, {200, 230}};
  curves.Build(1, via);
  OnThreads(state, [&curves](Picture& p, bool parallel) {
    BlendThroughToneCurve(p.destination, p.source, 0xFFE0C0, 128, curves.Find(1), 0x808080, 8, 192,
                          parallel);
  });
}

// The same bytes copied, on one thread (the split runs are compared with it too).
void BM_Memcpy(benchmark::State& state) {
  Picture picture;
  for (auto _ : state) {
    std::memcpy(picture.destination_bytes.data(), picture.source_bytes.data(), kBytes);
    benchmark::DoNotOptimize(picture.destination_bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBytes));
}

const int kAllWorkers = static_cast<int>(GetEngineWorkerCount());

BENCHMARK(BM_Monochrome)->Arg(1)->Arg(kAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Subtract)->Arg(1)->Arg(kAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneCurve)->Arg(1)->Arg(kAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  for (const char* name : {"Monochrome", "Subtract", "ToneCurve"}) {
    for (int threads : {1, kve::kAllWorkers}) {
      const std::string t = std::to_string(threads);
      comparisons.push_back({Join({name, " / memcpy, ", t, " thread(s)"}),
                             Join({"BM_", name, "/", t, "/real_time"}), "BM_Memcpy/real_time"});
    }
  }
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}
