// Composing a whole 1920 x 1080 frame: a 32-bit picture with varied alpha (every alpha from 0
// to 255, at random) drawn over a destination, as every sprite and layer is each frame. In one
// run, side by side:
//  - our kernels on one thread, each build (scalar, SSE2, AVX2 and AVX-512 where the machine runs
//    them) and
//    the build the dispatcher picks ("best");
//  - the same work banded on a pool of every logical processor ("banded");
//  - pixman's OVER of the same pixels on one thread, the yardstick of the kernels;
//  - memcpy of the same bytes (the frame's size), the yardstick of the memory bandwidth.
// The pairs: operation 0 onto a 24-bit destination (pixman: a8r8g8b8 onto x8r8g8b8), onto an
// opaque 32-bit one (the same for pixman) and onto a translucent 32-bit one (pixman: onto
// a8r8g8b8); operation 1 at level 128 onto 24 bits and onto a translucent 32-bit destination
// (pixman: OVER through a solid mask of half alpha). pixman reads its source as premultiplied, so
// its pixels differ; the work is the same. Every iteration starts from the same destination
// (restored outside the timing).
//
// Afterwards it prints, per pair, in milliseconds and as speed ratios: pixman time / our time on
// one thread (goal 1.0 or more; 1.2 onto 24 bits), memcpy time / our time (the fraction of
// memcpy bandwidth) on one thread and banded (goal 0.5 or more banded), and pixman time / banded
// time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/compose_kernels.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

enum class Destination { k24, kOpaque32, kTranslucent32 };

struct Pair {
  const char* name;
  Destination destination;
  std::uint32_t op;
  std::uint32_t level;
  double goal;  // pixman time / our time
};

constexpr Pair kPairs[] = {
    {"draw_onto_24", Destination::k24, kComposeDraw, 0, 1.2},
    {"draw_onto_opaque_32", Destination::kOpaque32, kComposeDraw, 0, 1.0},
    {"draw_onto_translucent_32", Destination::kTranslucent32, kComposeDraw, 0, 1.0},
    {"level128_onto_24", Destination::k24, kComposeTransparent, 128, 1.0},
    {"level128_onto_translucent_32", Destination::kTranslucent32, kComposeTransparent, 128, 1.0},
};

struct Frame {
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> pristine;  // the destination every iteration starts from
  std::vector<std::uint8_t> destination;

  explicit Frame(Destination kind) : source(kFrameBytes), pristine(kFrameBytes) {
    std::mt19937 random(1);
    for (std::size_t i = 0; i < kFrameBytes; i += 4) {
      const std::uint32_t s = random();
      std::memcpy(&source[i], &s, 4);
      std::uint32_t d = random();
      if (kind != Destination::kTranslucent32) d |= 0xFF000000;
      std::memcpy(&pristine[i], &d, 4);
    }
    destination = pristine;
  }

  ImageDescriptor SourceView() {
    return {source.data(), static_cast<std::int32_t>(kWidth * 4), kWidth, kHeight, kPixel32, 4};
  }
  ImageDescriptor DestinationView(Destination kind) {
    return {destination.data(),
            static_cast<std::int32_t>(kWidth * 4),
            kWidth,
            kHeight,
            kind == Destination::k24 ? kPixel24 : kPixel32,
            4};
  }
  void Restore(benchmark::State& state, Destination kind) {
    if (kind != Destination::kTranslucent32) return;
    state.PauseTiming();
    std::memcpy(destination.data(), pristine.data(), kFrameBytes);
    state.ResumeTiming();
  }
};

Frame& FrameFor(Destination kind) {
  static std::map<Destination, Frame> frames;
  auto it = frames.find(kind);
  if (it == frames.end()) it = frames.emplace(kind, Frame(kind)).first;
  return it->second;
}

enum class Build { kScalar, kSse2, kAvx2, kAvx512, kBest, kBanded };

void BM_Compose(benchmark::State& state, Pair pair, Build build) {
  BuildImageTables();
  if (build == Build::kAvx2 && BestComposeKernelKind() < ComposeKernelKind::kAvx2) {
    state.SkipWithError("the machine does not run AVX2");
    return;
  }
  if (build == Build::kAvx512 && BestComposeKernelKind() < ComposeKernelKind::kAvx512) {
    state.SkipWithError("the machine does not run AVX-512");
    return;
  }
  Frame& frame = FrameFor(pair.destination);
  const ImageDescriptor source = frame.SourceView();
  const ImageDescriptor destination = frame.DestinationView(pair.destination);
  DCDstrbtdPrcssng pool(build == Build::kBanded ? GetEngineWorkerCount() : 1);
  SetImageJobPool(build == Build::kBanded ? &pool : nullptr);
  for (auto _ : state) {
    frame.Restore(state, pair.destination);
    switch (build) {
      case Build::kScalar:
        RunComposeKernels(ComposeKernelKind::kScalar, destination, source, pair.op, pair.level, 0);
        break;
      case Build::kSse2:
        RunComposeKernels(ComposeKernelKind::kSse2, destination, source, pair.op, pair.level, 0);
        break;
      case Build::kAvx2:
        RunComposeKernels(ComposeKernelKind::kAvx2, destination, source, pair.op, pair.level, 0);
        break;
      case Build::kAvx512:
        RunComposeKernels(ComposeKernelKind::kAvx512, destination, source, pair.op, pair.level, 0);
        break;
      case Build::kBest:
        ComposeBitmap(destination, source, pair.op, pair.level, false);
        break;
      case Build::kBanded:
        ComposeBitmap(destination, source, pair.op, pair.level, true);
        break;
    }
    benchmark::DoNotOptimize(frame.destination.data());
    benchmark::ClobberMemory();
  }
  SetImageJobPool(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

void BM_Pixman(benchmark::State& state, Pair pair) {
  Frame& frame = FrameFor(pair.destination);
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                               reinterpret_cast<std::uint32_t*>(frame.source.data()), kWidth * 4);
  pixman_image_t* destination = pixman_image_create_bits(
      pair.destination == Destination::kTranslucent32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kWidth,
      kHeight, reinterpret_cast<std::uint32_t*>(frame.destination.data()), kWidth * 4);
  pixman_image_t* mask = nullptr;
  if (pair.op == kComposeTransparent) {
    const pixman_color_t half{0, 0, 0, static_cast<std::uint16_t>((256 - pair.level) << 8)};
    mask = pixman_image_create_solid_fill(&half);
  }
  for (auto _ : state) {
    frame.Restore(state, pair.destination);
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, destination, 0, 0, 0, 0, 0, 0, kWidth,
                             kHeight);
    benchmark::DoNotOptimize(frame.destination.data());
    benchmark::ClobberMemory();
  }
  if (mask != nullptr) pixman_image_unref(mask);
  pixman_image_unref(destination);
  pixman_image_unref(source);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Frame& frame = FrameFor(Destination::k24);
  for (auto _ : state) {
    std::memcpy(frame.destination.data(), frame.source.data(), kFrameBytes);
    benchmark::DoNotOptimize(frame.destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::Build;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("BM_Memcpy", kve::BM_Memcpy)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  const std::pair<const char*, Build> builds[] = {
      {"scalar", Build::kScalar}, {"sse2", Build::kSse2}, {"avx2", Build::kAvx2},
      {"avx512", Build::kAvx512}, {"best", Build::kBest}, {"banded", Build::kBanded}};
  for (const kve::Pair& pair : kve::kPairs) {
    for (const auto& [name, build] : builds) {
      benchmark::RegisterBenchmark((std::string("BM_Compose/") + pair.name + "/" + name).c_str(),
                                   kve::BM_Compose, pair, build)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark((std::string("BM_Pixman/") + pair.name).c_str(), kve::BM_Pixman,
                                 pair)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double copy = reporter.Best("BM_Memcpy");
  std::printf("\n1920 x 1080, memcpy of the frame's bytes %.2f ms; banded on %u workers\n", copy,
              kve::GetEngineWorkerCount());
  std::printf("%-29s %8s %9s %6s %5s %9s %8s %9s %9s %5s\n", "pair", "1 thread", "pixman ms",
              "speed", "goal", "of memcpy", "banded", "of memcpy", "vs pixman", "goal");
  for (const kve::Pair& pair : kve::kPairs) {
    const std::string prefix = std::string("BM_Compose/") + pair.name + "/";
    const double best = reporter.Best(prefix + "best");
    const double banded = reporter.Best(prefix + "banded");
    const double pixman = reporter.Best(std::string("BM_Pixman/") + pair.name);
    if (best <= 0 || banded <= 0 || pixman <= 0) continue;
    std::printf("%-29s %8.2f %9.2f %6.2f %5.1f %9.2f %8.2f %9.2f %9.2f %5.1f\n", pair.name, best,
                pixman, pixman / best, pair.goal, copy / best, banded, copy / banded,
                pixman / banded, 0.5);
  }
  return 0;
}
