// The gradation blur of type 5 (rows then columns, edges repeated) on a 1920 x 1080 BGRA image
// at radius 4 and 64, against OpenCV's cv::blur with the same window and border: both on one
// thread, and both on every logical processor (ours split into bands on the image job pool).
// Prints ours / cv::blur at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Picture {
  std::vector<std::uint8_t> source_bytes, destination_bytes;
  ImageDescriptor source, destination;

  Picture() : source_bytes(kWidth * kHeight * 4), destination_bytes(kWidth * kHeight * 4) {
    std::mt19937 random(1);
    for (auto& b : source_bytes) b = static_cast<std::uint8_t>(random());
    source = {source_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel32, 4};
    destination = {destination_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel32, 4};
  }
};

// range(0): the radius; range(1): the threads (1: no pool, nothing is split).
void BM_GradationBlur(benchmark::State& state) {
  Picture picture;
  const auto workers = static_cast<std::uint32_t>(state.range(1));
  std::unique_ptr<DCDstrbtdPrcssng> pool;
  if (workers > 1) pool = std::make_unique<DCDstrbtdPrcssng>(workers);
  SetImageJobPool(pool.get());
  for (auto _ : state) {
    GradationBlur(picture.destination, picture.source, 5,
                  static_cast<std::uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(picture.destination_bytes.data());
  }
  SetImageJobPool(nullptr);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_CvBlur(benchmark::State& state) {
  Picture picture;
  cv::setNumThreads(static_cast<int>(state.range(1)));
  const cv::Mat source(kHeight, kWidth, CV_8UC4, picture.source_bytes.data());
  cv::Mat destination(kHeight, kWidth, CV_8UC4, picture.destination_bytes.data());
  const int window = 2 * static_cast<int>(state.range(0)) + 1;
  for (auto _ : state) {
    cv::blur(source, destination, cv::Size(window, window), cv::Point(-1, -1),
             cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(picture.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

const int kAllWorkers = static_cast<int>(GetEngineWorkerCount());

void Arguments(benchmark::internal::Benchmark* benchmark) {
  for (int threads : {1, kAllWorkers}) {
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
  for (int threads : {1, kve::kAllWorkers}) {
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
