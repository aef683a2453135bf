// Compose ops 6, 8 and 9 (screen, overlay, hard light) at full level on a 1920 x 1080 frame, from
// 32-bit sources with alpha and from 24-bit sources, against pixman's PIXMAN_OP_SCREEN,
// PIXMAN_OP_OVERLAY and PIXMAN_OP_HARD_LIGHT on the same bytes (a8r8g8b8 or x8r8g8b8 onto
// x8r8g8b8). Ours runs on one thread and split on every logical processor; pixman runs on one.
// Prints ours / pixman at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "graphics/compose.h"

namespace kve {
namespace {

using bench::FramePair;
using bench::kFrameHeight;
using bench::kFrameWidth;

// A sprite-like source (mostly opaque or empty, with soft edges) over a frame, seen with the
// source in the given format.
FramePair SpriteOverFrame(std::uint32_t source_format) {
  FramePair frame(source_format, kPixel24);
  for (std::size_t i = 3; i < frame.source_bytes.size(); i += 4) {
    const std::uint8_t v = frame.source_bytes[i];
    const int kind = v % 8;
    frame.source_bytes[i] = kind < 4 ? 255 : kind < 6 ? 0 : v;
    frame.destination_bytes[i] = 0;
  }
  return frame;
}

// range(0): the op; range(1): the source format (1 or 2); range(2): threads.
void BM_ComposeBlend(benchmark::State& state) {
  FramePair frame = SpriteOverFrame(static_cast<std::uint32_t>(state.range(1)));
  const auto workers = static_cast<std::uint32_t>(state.range(2));
  const bench::ScopedImagePool pool(workers);
  for (auto _ : state) {
    ComposeBitmap(frame.destination, frame.source, static_cast<std::uint32_t>(state.range(0)), 256,
                  workers > 1);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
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
  FramePair frame = SpriteOverFrame(static_cast<std::uint32_t>(state.range(1)));
  const auto bits = [](std::vector<std::uint8_t>& bytes) {
    return reinterpret_cast<std::uint32_t*>(bytes.data());
  };
  pixman_image_t* source = pixman_image_create_bits(
      state.range(1) == kPixel32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kFrameWidth, kFrameHeight,
      bits(frame.source_bytes), kFrameWidth * 4);
  pixman_image_t* destination = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, kFrameWidth, kFrameHeight, bits(frame.destination_bytes), kFrameWidth * 4);
  for (auto _ : state) {
    pixman_image_composite32(PixmanOp(state.range(0)), source, nullptr, destination, 0, 0, 0, 0, 0,
                             0, kFrameWidth, kFrameHeight);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

BENCHMARK(BM_ComposeBlend)
    ->ArgsProduct({{6, 8, 9}, {kPixel24, kPixel32}, {1, bench::kAllWorkers}})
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
      for (int threads : {1, kve::bench::kAllWorkers}) {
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
