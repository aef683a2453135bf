// The gradation blur of type 5 (rows then columns, edges repeated) on a 1920 x 1080 BGRA image
// at radius 4 and 64, against OpenCV's cv::blur with the same window and border: both on one
// thread, and both on every logical processor (ours split into bands on the image job pool).
// Prints ours / cv::blur at the end.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "graphics/filters/gradation_blur.h"

namespace kve {
namespace {

using bench::FramePair;
using bench::kFrameHeight;
using bench::kFrameWidth;

// range(0): the radius; range(1): the threads (1: no pool, nothing is split).
void BM_GradationBlur(benchmark::State& state) {
  FramePair frame(kPixel32, kPixel32);
  const bench::ScopedImagePool pool(static_cast<std::uint32_t>(state.range(1)));
  for (auto _ : state) {
    GradationBlur(frame.destination, frame.source, 5, static_cast<std::uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_CvBlur(benchmark::State& state) {
  FramePair frame(kPixel32, kPixel32);
  cv::setNumThreads(static_cast<int>(state.range(1)));
  const cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC4, frame.source_bytes.data());
  cv::Mat destination(kFrameHeight, kFrameWidth, CV_8UC4, frame.destination_bytes.data());
  const int window = 2 * static_cast<int>(state.range(0)) + 1;
  for (auto _ : state) {
    cv::blur(source, destination, cv::Size(window, window), cv::Point(-1, -1),
             cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void Arguments(benchmark::internal::Benchmark* benchmark) {
  for (int threads : {1, bench::kAllWorkers}) {
    for (int radius : {4, 64}) benchmark->Args({radius, threads});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_GradationBlur)->Apply(Arguments);
BENCHMARK(BM_CvBlur)->Apply(Arguments);

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  for (int threads : {1, kve::bench::kAllWorkers}) {
    for (int radius : {4, 64}) {
      const std::string r = std::to_string(radius);
      const std::string t = std::to_string(threads);
      const std::string args = Join({"/", r, "/", t, "/real_time"});
      comparisons.push_back({Join({"GradationBlur / cv::blur, radius ", r, ", ", t, " thread(s)"}),
                             Join({"BM_GradationBlur", args}), Join({"BM_CvBlur", args})});
    }
  }
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}
