// Upload and present costs of the presenter under the offscreen video driver: a whole 1920 x 1080
// frame, and a frame where ten small rectangles changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "platform/presenter.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Setup {
  Setup() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    kve::platform::InitVideo();
    window = kve::platform::CreateTopWindow("bench", 0, 0, kWidth, kHeight);
    kve::platform::OpenPresenter(window, false);
    kve::platform::CreatePresenterTextures(kWidth, kHeight);
    kve::platform::StagingSurface s = kve::platform::GetStagingSurface();
    for (int y = 0; y < kHeight; ++y) std::memset(s.pixels + y * s.pitch, y & 0xFF, kWidth * 4);
  }
  kve::platform::WindowId window = 0;
};

Setup& Once() {
  static Setup setup;
  return setup;
}

void Show() {
  kve::platform::UploadStaging();
  kve::platform::ClearTarget();
  kve::platform::DrawFrameTexture({0, 0, kWidth, kHeight},
                                  {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)},
                                  kve::platform::TextureFilter::kPoint);
  kve::platform::PresentTarget();
}

void BM_PresentWholeFrame(benchmark::State& state) {
  Once();
  for (auto _ : state) {
    kve::platform::MarkStagingDirty({0, 0, kWidth, kHeight});
    Show();
  }
}
BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMillisecond);

void BM_PresentTenDirtyRectangles(benchmark::State& state) {
  Once();
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      int x = 150 * i + 40, y = 90 * i + 20;
      kve::platform::MarkStagingDirty({x, y, x + 64, y + 32});
    }
    Show();
  }
}
BENCHMARK(BM_PresentTenDirtyRectangles)->Unit(benchmark::kMillisecond);

void BM_UploadTenDirtyRectangles(benchmark::State& state) {
  Once();
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      int x = 150 * i + 40, y = 90 * i + 20;
      kve::platform::MarkStagingDirty({x, y, x + 64, y + 32});
    }
    kve::platform::UploadStaging();
  }
}
BENCHMARK(BM_UploadTenDirtyRectangles)->Unit(benchmark::kMicrosecond);

}  // namespace
