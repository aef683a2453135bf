// Compose ops 6, 8 and 9 (screen, overlay, hard light) at full level on a 1920 x 1080 frame, from
// 32-bit sources with alpha and from 24-bit sources, against pixman's PIXMAN_OP_SCREEN,
// PIXMAN_OP_OVERLAY and PIXMAN_OP_HARD_LIGHT on the same bytes (a8r8g8b8 or x8r8g8b8 onto
// x8r8g8b8). Ours runs on one thread and split on every logical processor; pixman runs on one.
// Prints ours / pixman at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
  std::vector<std::uint32_t> source_pixels, destination_pixels;

  Frame() : source_pixels(kWidth * kHeight), destination_pixels(kWidth * kHeight) {
    std::mt19937 random(1);
    // A sprite-like source: mostly opaque or empty, with soft edges.
    for (auto& p : source_pixels) {
      const std::uint32_t v = random();
      const std::uint32_t kind = v % 8;
      const std::uint32_t alpha = kind < 4 ? 255 : kind < 6 ? 0 : v >> 24;
      p = (v & 0xFFFFFF) | alpha << 24;
    }
    for (auto& p : destination_pixels) p = random() & 0xFFFFFF;
  }
  ImageDescriptor View(std::vector<std::uint32_t>& pixels, std::uint32_t format) {
    return {reinterpret_cast<std::uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight, format, 4};
  }
};

// range(0): the op; range(1): the source format (1 or 2); range(2): threads.
void BM_ComposeBlend(benchmark::State& state) {
  BuildImageTables();
  Frame frame;
  const auto workers = static_cast<std::uint32_t>(state.range(2));
  std::unique_ptr<DCDstrbtdPrcssng> pool;
  if (workers > 1) pool = std::make_unique<DCDstrbtdPrcssng>(workers);
  SetImageJobPool(pool.get());
  const ImageDescriptor destination = frame.View(frame.destination_pixels, kPixel24);
  const ImageDescriptor source =
      frame.View(frame.source_pixels, static_cast<std::uint32_t>(state.range(1)));
  for (auto _ : state) {
    ComposeBitmap(destination, source, static_cast<std::uint32_t>(state.range(0)), 256,
                  workers > 1);
    benchmark::DoNotOptimize(frame.destination_pixels.data());
  }
  SetImageJobPool(nullptr);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

pixman_op_t PixmanOp(std::int64_t op) {
  switch (op) {
    case 6:
      return PIXMAN_OP_SCREEN;
    case 8:
      return PIXMAN_OP_OVERLAY;
    default:
      return PIXMAN_OP_HARD_LIGHT;
  }
}

void BM_Pixman(benchmark::State& state) {
  Frame frame;
  pixman_image_t* source =
      pixman_image_create_bits(state.range(1) == kPixel32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                               kWidth, kHeight, frame.source_pixels.data(), kWidth * 4);
  pixman_image_t* destination = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, kWidth, kHeight, frame.destination_pixels.data(), kWidth * 4);
  for (auto _ : state) {
    pixman_image_composite32(PixmanOp(state.range(0)), source, nullptr, destination, 0, 0, 0, 0, 0,
                             0, kWidth, kHeight);
    benchmark::DoNotOptimize(frame.destination_pixels.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

const int kAllWorkers = static_cast<int>(GetEngineWorkerCount());

BENCHMARK(BM_ComposeBlend)
    ->ArgsProduct({{6, 8, 9}, {kPixel24, kPixel32}, {1, kAllWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Pixman)
    ->ArgsProduct({{6, 8, 9}, {kPixel24, kPixel32}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  const char* names[] = {"screen", "", "overlay", "hard light"};
  for (int op : {6, 8, 9}) {
    for (int format : {1, 2}) {
      const std::string pair = Join({"/", std::to_string(op), "/", std::to_string(format)});
      for (int threads : {1, kve::kAllWorkers}) {
        const std::string t = std::to_string(threads);
        comparisons.push_back({Join({names[op - 6], format == 1 ? " from 24" : " from 32",
                                     " bits, ", t, " thread(s)"}),
                               Join({"BM_ComposeBlend", pair, "/", t, "/real_time"}),
                               Join({"BM_Pixman", pair, "/1/real_time"})});
      }
    }
  }
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}
