// Presenting a 1920 x 1080 frame as the engine does each frame (the dirty rectangles marked, the
// staged frame drawn one to one, the present): the whole frame, ten small rectangles of 64 x 32,
// and an idle frame with nothing marked, side by side with one memcpy of the frame's bytes (what
// showing a whole frame costs at least). It runs on the video driver SDL_VIDEODRIVER names, else
// on the offscreen driver; bench/run_all runs it both offscreen and in an Xvfb window.
//
// Afterwards it prints the best time of each and memcpy time / present time (goal: a whole frame
// within 2 ms; ten rectangles in proportion to their area).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "platform/presentation/presenter.h"
#include "platform/window/window.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

struct Setup {
  Setup() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    kve::platform::InitVideo();
    window = kve::platform::CreateTopWindow("bench", 0, 0, kWidth, kHeight);
    kve::platform::ShowTopWindow(window, true);
    kve::platform::OpenPresenter(window, false);
    kve::platform::CreatePresenterTextures(kWidth, kHeight);
    kve::platform::StagingSurface s = kve::platform::GetStagingSurface();
    for (int y = 0; y < kHeight; ++y) std::memset(s.pixels + y * s.pitch, y & 0xFF, kWidth * 4);
    Show();  // the first frame is always drawn whole
  }

  static void Show() {
    kve::platform::DrawStagedFrame({0, 0, kWidth, kHeight},
                                   {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)},
                                   kve::platform::TextureFilter::kPoint);
    kve::platform::PresentTarget();
  }

  kve::platform::WindowId window = 0;
};

Setup& Once() {
  static Setup setup;
  return setup;
}

void BM_PresentWholeFrame(benchmark::State& state) {
  Once();
  for (auto _ : state) {
    kve::platform::MarkStagingDirty({0, 0, kWidth, kHeight});
    Setup::Show();
  }
}

void BM_PresentTenDirtyRectangles(benchmark::State& state) {
  Once();
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      int x = 150 * i + 40, y = 90 * i + 20;
      kve::platform::MarkStagingDirty({x, y, x + 64, y + 32});
    }
    Setup::Show();
  }
}

void BM_PresentIdleFrame(benchmark::State& state) {
  Once();
  for (auto _ : state) Setup::Show();
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> from(kFrameBytes, 1);
  std::vector<std::uint8_t> to(kFrameBytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentTenDirtyRectangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentIdleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double copy = reporter.Best("BM_MemcpyFrame");
  std::printf("\nvideo driver %s; memcpy of the frame %.3f ms\n",
              kve::platform::VideoDriverName().c_str(), copy);
  for (const char* name :
       {"BM_PresentWholeFrame", "BM_PresentTenDirtyRectangles", "BM_PresentIdleFrame"}) {
    const double time = reporter.Best(name);
    if (time > 0) {
      std::printf("%-30s %8.3f ms, memcpy / present %.2f\n", name, time, copy / time);
    }
  }
  std::printf("goal: a whole frame within 2 ms; ten rectangles (1%% of the frame) far below\n");
  return 0;
}
