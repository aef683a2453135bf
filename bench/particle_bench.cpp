// The particle systems, each beside its yardstick in the same run:
//  - one simulation step of 32768 snow particles under wind, and of 32768 fireflies in turn mode,
//    on one worker and on every logical processor, beside a plain single-threaded loop doing the
//    same arithmetic on flat arrays (goal: every worker at least 2x the loop on 4 processors);
//  - Render of 4096 and of 32768 snow particles (16 x 16 pictures, 4 frames, four layers of
//    1280 x 720): projection, sort and drawing, on one worker and on every one, beside pixman
//    compositing the same pictures at the same places and levels, far to near, on one thread
//    (OVER with a constant mask; goal: one worker at least pixman's speed, every worker 2x).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "display/particles/particle_control.h"
#include "display/particles/particle_jobs.h"
#include "display/particles/particle_patterns.h"
#include "foundation/numeric/thread_random.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/resampling/centred_stretch.h"

namespace kve {
namespace {

constexpr std::uint32_t kLayers = 4;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr std::int32_t kFocal = 400;
constexpr std::array<std::uint32_t, kLayers> kLimits = {200 << 8, 400 << 8, 600 << 8, 0xFFFFFFFF};

std::uint64_t g_now = 0;
std::uint64_t Clock() { return g_now; }

void DefinePatterns() {
  static bool done = false;
  if (done) return;
  done = true;
  BuildWeightTable();
  std::vector<ImageDescriptor> frames(4);
  for (std::uint32_t i = 0; i < 4; ++i) {
    AllocImage(&frames[i], 16, 16, kPixel32);
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        const std::uint32_t d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        const std::uint32_t alpha = d > 64 ? 0 : 255 - d * 3;
        const std::uint32_t pixel = alpha << 24 | (0xC0 + i * 16) << 16 | 0xE0E0;
        std::memcpy(frames[i].Row(y) + x * 4, &pixel, 4);
      }
    }
  }
  SetParticleImages(0, 0, frames, 0x4000, 0x4000);
  for (ImageDescriptor& frame : frames) FreeImage(&frame);
  // x range 2000 px, start y 8000 px, z range 700 px, falling 0 to 2 px a step and drifting
  // up to 1 px (script values: 16.16 pixels).
  const std::array<std::int32_t, 10> snow = {2000 << 16, 8000 << 16, 700 << 16, 0,       -1 << 16,
                                             0,          1 << 16,    1 << 16,   1 << 16, 1 << 16};
  SetSnowPattern(0, snow);
  const std::array<std::int32_t, 17> firefly = {
      1 << 30, 0,      2000 << 8, 4000 << 8, 700 << 8, 3 << 8, 1 << 8, 2 << 8, 1 << 8,
      1 << 8,  1 << 8, 20,        10,        1 << 8,   1,      1,      32};
  SetFireflyPattern(1, firefly);
}

// A control with `count` particles of the kind, made alone and then run on the pool.
std::unique_ptr<DCParticleControl> Filled(std::uint32_t kind, std::uint32_t count) {
  DefinePatterns();
  SetParticlePool(nullptr);
  ThreadRandomSequence().Seed(3);
  g_now = 1000;
  auto control = std::make_unique<DCParticleControl>(Clock);
  control->SetLimit(kind, kind, static_cast<std::int32_t>(count), 0);
  const std::array<std::int32_t, 11> wind = {1,      2 << 8, 1 << 8, 0,   0,  1 << 8,
                                             1 << 8, 500,    200,    500, 200};
  control->SetWind(wind);
  const std::array<std::int32_t, 14> environment = {0,       100 << 8, 0, 0, 0, 0,        0x10000,
                                                    0x10000, 0x10000,  0, 1, 1, 20 << 16, 10 << 16};
  control->SetFireflyEnvironment(1, environment);
  control->SetView(0, 4000 << 16, -(300 << 16), 0, 0, 0, kFocal);
  control->Update(g_now);
  return control;
}

std::unique_ptr<DCDstrbtdPrcssng> PoolOf(std::int64_t workers) {
  return std::make_unique<DCDstrbtdPrcssng>(workers == 0 ? GetLogicalProcessorCount()
                                                         : static_cast<std::uint32_t>(workers));
}

// One simulation step (the emission that follows has nothing to do at the maximum).
void Step(benchmark::State& state, std::uint32_t kind) {
  auto control = Filled(kind, kParticleSlots);
  auto pool = PoolOf(state.range(0));
  SetParticlePool(pool.get());
  for (auto _ : state) {
    g_now += 10;
    control->Update(g_now);
  }
  SetParticlePool(nullptr);
  state.counters["live"] = control->live_count();
}
void BM_SnowStep(benchmark::State& state) { Step(state, 0); }
void BM_FireflyStep(benchmark::State& state) { Step(state, 1); }
BENCHMARK(BM_SnowStep)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireflyStep)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardsticks: the same arithmetic on flat arrays in one plain loop.
struct Flat {
  std::vector<std::int32_t> x, y, z, vx, vy, vz, tx, ty, tz, px, py, pz, length, step;
  std::vector<std::uint32_t> phase, speed;
  explicit Flat(std::size_t n)
      : x(n),
        y(n, 8000 << 8),
        z(n),
        vx(n, 1),
        vy(n, -256),
        vz(n, 1),
        tx(n, 700),
        ty(n, 200),
        tz(n, 500),
        px(n, 300),
        py(n),
        pz(n),
        length(n, 25),
        step(n),
        phase(n),
        speed(n, 0x4000) {
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::int32_t>(i * 97 % 4000) << 8;
  }
};

bool Inside(std::int32_t x, std::int32_t y, std::int32_t z) {
  x >>= 8, y >>= 8, z >>= 8;
  return x >= -16000 && x <= 16000 && y >= 0 && y <= 16000 && z >= -8000 && z <= 8000;
}

void BM_ScalarSnowStep(benchmark::State& state) {
  Flat f(kParticleSlots);
  const std::int32_t wind[3] = {512, 0, 256};
  const std::int32_t factor = 256;
  std::uint32_t ended = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kParticleSlots; ++i) {
      f.x[i] += static_cast<std::int32_t>((std::int64_t{wind[0]} * factor) >> 8) + f.vx[i];
      f.y[i] += static_cast<std::int32_t>((std::int64_t{wind[1]} * factor) >> 8) + f.vy[i];
      f.z[i] += static_cast<std::int32_t>((std::int64_t{wind[2]} * factor) >> 8) + f.vz[i];
      f.phase[i] = (f.phase[i] + f.speed[i]) % (4u << 16);
      if (!Inside(f.x[i], f.y[i], f.z[i])) {
        ++ended;
        f.y[i] = 8000 << 8;
      }
    }
    benchmark::DoNotOptimize(f.x.data());
  }
  benchmark::DoNotOptimize(ended);
}
BENCHMARK(BM_ScalarSnowStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ScalarFireflyStep(benchmark::State& state) {
  Flat f(kParticleSlots);
  const double radians = 20.0 * std::numbers::pi / 180.0;
  const double s = std::sin(radians), c = std::cos(radians);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kParticleSlots; ++i) {
      const std::int64_t k = f.step[i], n = f.length[i];
      const auto vx =
          static_cast<std::int32_t>(f.px[i] + (std::int64_t{f.tx[i]} - f.px[i]) * k / n);
      const auto vy =
          static_cast<std::int32_t>(f.py[i] + (std::int64_t{f.ty[i]} - f.py[i]) * k / n);
      const auto vz =
          static_cast<std::int32_t>(f.pz[i] + (std::int64_t{f.tz[i]} - f.pz[i]) * k / n);
      f.x[i] += vx + 1, f.y[i] += vy, f.z[i] += vz + 1;
      f.phase[i] = (f.phase[i] + f.speed[i]) % (4u << 16);
      if (f.step[i] >= f.length[i]) {
        f.px[i] = f.tx[i], f.py[i] = f.ty[i], f.pz[i] = f.tz[i];
        const double x = f.tx[i], y = f.ty[i], z = f.tz[i];
        const double y1 = c * y - s * z, z1 = c * z + s * y;
        const double x1 = s * z1 + c * x, z2 = c * z1 - s * x;
        f.tx[i] = static_cast<std::int32_t>(std::lround(c * x1 - s * y1));
        f.ty[i] = static_cast<std::int32_t>(std::lround(c * y1 + s * x1));
        f.tz[i] = static_cast<std::int32_t>(std::lround(z2));
        f.step[i] = 0;
      } else {
        ++f.step[i];
      }
      benchmark::DoNotOptimize(Inside(f.x[i], f.y[i], f.z[i]));
    }
    benchmark::DoNotOptimize(f.x.data());
  }
}
BENCHMARK(BM_ScalarFireflyStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct LayerSet {
  std::array<ImageDescriptor, kLayers> images{};
  LayerSet() {
    for (ImageDescriptor& image : images) AllocImage(&image, kWidth, kHeight, kPixel32);
  }
  ~LayerSet() {
    for (ImageDescriptor& image : images) FreeImage(&image);
  }
  void Clear() {
    for (ImageDescriptor& image : images) ClearRect(image, nullptr);
  }
};

// Snow that has fallen for 600 steps at its random speeds, so that it spreads over some 1200
// rows, seen from where it fell to: most pictures land in the layers.
constexpr std::int32_t kViewY = 7400;
std::unique_ptr<DCParticleControl> Fallen(std::uint32_t count) {
  auto control = Filled(0, count);
  control->PreRun(6000);
  control->SetView(0, kViewY << 16, -(300 << 16), 0, 0, 0, kFocal);
  return control;
}

// Render: projection, sort and drawing. The layers are cleared outside the measured time, for
// the yardstick too: the goal is about drawing.
void BM_SnowRender(benchmark::State& state) {
  auto control = Fallen(static_cast<std::uint32_t>(state.range(0)));
  auto pool = PoolOf(state.range(1));
  LayerSet layers;
  std::vector<PixelRect> rects(kParticleSlots);
  SetParticlePool(pool.get());
  for (auto _ : state) {
    state.PauseTiming();
    layers.Clear();
    state.ResumeTiming();
    std::uint32_t count = 0;
    control->Render(kLayers, layers.images.data(), kLimits.data(), kWidth / 2, kHeight / 2, &count,
                    rects.data());
    benchmark::DoNotOptimize(count);
  }
  SetParticlePool(nullptr);
}
BENCHMARK(BM_SnowRender)
    ->Args({4096, 1})
    ->Args({4096, 0})
    ->Args({32768, 1})
    ->Args({32768, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// pixman: the same pictures (premultiplied once) at the same places and levels, far to near.
void BM_PixmanSnowRender(benchmark::State& state) {
  auto control = Fallen(static_cast<std::uint32_t>(state.range(0)));
  LayerSet layers;
  struct Placed {
    std::int64_t depth;
    std::uint32_t slot;
    std::uint32_t layer;
    std::int32_t x, y;
    std::int32_t width, height;
    pixman_image_t* picture;
    pixman_image_t* mask;
  };
  std::vector<Placed> placed;
  std::vector<pixman_image_t*> owned;
  std::vector<std::vector<std::uint32_t>> pixels;
  for (std::uint32_t i = 0; i < kParticleSlots; ++i) {
    DCParticle* p = control->Particle(i);
    if (p == nullptr) continue;
    const std::int64_t depth = std::int64_t{p->position[2]} + (300 << 8);
    if (depth < 0) continue;
    const auto level = static_cast<std::uint32_t>(32 - 32 * kFocal / (depth / 256 + kFocal));
    const ImageDescriptor* image = p->GetImage(level);
    if (image == nullptr) continue;
    std::uint32_t layer = 0;
    while (layer < kLayers && kLimits[layer] < depth) ++layer;
    const std::int64_t distance = 256 * kFocal + depth;
    const auto x = static_cast<std::int32_t>(
        kWidth / 2 + kFocal * std::int64_t{p->position[0]} / distance - image->width / 2);
    const auto y = static_cast<std::int32_t>(
        kHeight / 2 - kFocal * (std::int64_t{p->position[1]} - (kViewY << 8)) / distance -
        image->height / 2);
    std::vector<std::uint32_t>& copy = pixels.emplace_back(image->width * image->height);
    for (std::uint32_t row = 0; row < image->height; ++row) {
      for (std::uint32_t col = 0; col < image->width; ++col) {
        std::uint32_t v;
        std::memcpy(&v, image->Row(row) + col * 4, 4);
        const std::uint32_t a = v >> 24;
        auto channel = [&](int shift) { return ((v >> shift & 0xFF) * a + 127) / 255 << shift; };
        copy[row * image->width + col] = a << 24 | channel(16) | channel(8) | channel(0);
      }
    }
    pixman_image_t* picture = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, static_cast<int>(image->width), static_cast<int>(image->height),
        copy.data(), static_cast<int>(image->width * 4));
    const pixman_color_t alpha = {0, 0, 0,
                                  static_cast<std::uint16_t>((256 - p->GetTransparency()) * 255)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
    owned.push_back(picture), owned.push_back(mask);
    placed.push_back({depth, i, layer, x, y, static_cast<std::int32_t>(image->width),
                      static_cast<std::int32_t>(image->height), picture, mask});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  std::array<pixman_image_t*, kLayers> targets{};
  for (std::uint32_t i = 0; i < kLayers; ++i) {
    targets[i] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                          reinterpret_cast<std::uint32_t*>(layers.images[i].pixels),
                                          layers.images[i].pitch);
  }
  for (auto _ : state) {
    state.PauseTiming();
    layers.Clear();
    state.ResumeTiming();
    for (const Placed& p : placed) {
      if (p.layer >= kLayers) continue;
      pixman_image_composite32(PIXMAN_OP_OVER, p.picture, p.mask, targets[p.layer], 0, 0, 0, 0, p.x,
                               p.y, p.width, p.height);
    }
  }
  for (pixman_image_t* image : targets) pixman_image_unref(image);
  for (pixman_image_t* image : owned) pixman_image_unref(image);
}
BENCHMARK(BM_PixmanSnowRender)->Arg(4096)->Arg(32768)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kve
