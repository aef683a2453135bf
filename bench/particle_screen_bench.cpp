// The particle and rain screens' per-frame work, each beside the clear it replaces, in the same
// run:
//  - RenderParticles of a 1920 x 1080 particle screen with 16 layers and 4096 snow particles
//    (8 x 8 pictures), beside memset of its 16 layer images (goal: at least 4x the memset);
//  - Advance and Paint of a 1920 x 1080 rain screen with 4000 live drops, beside memset of its
//    surface (goal: ahead of the memset).
// The particle screen works on a pool of one worker per logical processor, as the engine's does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/objects/particle_screen/dsp_obj_prtcl_scrn.h"
#include "display/objects/rain/dsp_obj_rain_scrn.h"
#include "display/particles/particle_jobs.h"
#include "display/particles/particle_patterns.h"
#include "foundation/numeric/thread_random.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/resampling/centred_stretch.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kLayers = 16;
constexpr std::int32_t kSnow = 4096;

std::uint64_t g_now = 0;
std::uint64_t Clock() { return g_now; }

void DefineSnow() {
  BuildWeightTable();
  SetScreenPixelFormat(kPixel32);
  ImageDescriptor frame;
  AllocImage(&frame, 8, 8, kPixel32);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint32_t pixel = 0xFFE0E0F0;
      std::memcpy(frame.Row(y) + 4 * x, &pixel, 4);
    }
  }
  SetParticleImages(0, 0, std::span<const ImageDescriptor>(&frame, 1), 0, 0);
  FreeImage(&frame);
  // x range 2000 px, start y 1200 px, z range 1600 px, falling 1 px a step (script values:
  // 16.16 pixels).
  const std::array<std::int32_t, 10> snow = {2000 << 16, 1200 << 16, 1600 << 16, 0,       -1 << 16,
                                             0,          1 << 16,    0,          1 << 16, 0};
  SetSnowPattern(0, snow);
}

void BM_RenderParticles(benchmark::State& state) {
  DefineSnow();
  DCDstrbtdPrcssng pool(GetLogicalProcessorCount());
  SetParticlePool(&pool);
  ThreadRandomSequence().Seed(3);
  g_now = 1000;
  CDspObjPrtclScrn screen(1, Clock);
  screen.SetScreenSize(kWidth, kHeight);
  std::array<std::uint32_t, kLayers> thicknesses{}, depths{};
  thicknesses.fill(100);
  screen.SetLayers(kLayers, thicknesses.data(), depths.data());
  screen.SetView(0, 600 << 16, -(800 << 16), 0, 0, 0, 800, kWidth / 2, kHeight / 2);
  screen.SetSnowLimit(0, kSnow, 0);
  screen.UpdateNow();
  for (auto _ : state) {
    g_now += 10;
    screen.UpdateNow();
    screen.RenderParticles();
  }
  SetParticlePool(nullptr);
  state.counters["live"] = screen.control().live_count();
}
BENCHMARK(BM_RenderParticles)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MemsetParticleLayers(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> layers(kLayers,
                                                std::vector<std::uint8_t>(kWidth * kHeight * 4));
  for (auto _ : state) {
    for (auto& layer : layers) std::memset(layer.data(), 0, layer.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetParticleLayers)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RainAdvanceAndPaint(benchmark::State& state) {
  platform::ManualTickSource tick(1000);
  platform::SetTickSourceForTesting(&tick);
  ThreadRandomSequence().Seed(3);
  CDspObjRainScrn screen(1);
  screen.SetScreenSize(kWidth, kHeight);
  // The drops fall through the box for 200 stages of 20: 4000 live once it is full.
  screen.SetArea(-6000, 4000, 500, 6000, -7700, 4000);
  screen.Start(0);
  for (int i = 0; i < 200; ++i) {
    tick.Advance(50);
    screen.Advance();
  }
  for (auto _ : state) {
    tick.Advance(50);
    screen.Advance();
    screen.Paint();
  }
  state.counters["live"] = static_cast<double>(screen.generator()->drops().count());
  platform::SetTickSourceForTesting(nullptr);
}
BENCHMARK(BM_RainAdvanceAndPaint)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MemsetRainSurface(benchmark::State& state) {
  std::vector<std::uint8_t> surface(kWidth * kHeight * 4);
  for (auto _ : state) {
    std::memset(surface.data(), 0, surface.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetRainSurface)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kve
