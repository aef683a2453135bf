// Composing an 800 x 600 32-bit image with alpha onto a 24-bit frame (op 0, what every sprite
// does each frame): the scalar kernel against the SSE2 kernel on one thread, and the SSE2 kernel
// band-parallel on a pool of one worker against a pool of every logical processor.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/compose_kernels.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

struct Frame {
  std::vector<std::uint8_t> source_bytes, destination_bytes;
  ImageDescriptor source, destination;

  Frame() : source_bytes(kWidth * kHeight * 4), destination_bytes(kWidth * kHeight * 4) {
    std::mt19937 random(1);
    // A typical sprite: mostly opaque or empty, with soft edges.
    for (std::size_t i = 0; i < source_bytes.size(); i += 4) {
      const std::uint32_t v = random();
      const std::uint32_t kind = v % 8;
      source_bytes[i] = static_cast<std::uint8_t>(v >> 8);
      source_bytes[i + 1] = static_cast<std::uint8_t>(v >> 16);
      source_bytes[i + 2] = static_cast<std::uint8_t>(v >> 24);
      source_bytes[i + 3] = kind < 4 ? 255 : kind < 6 ? 0 : static_cast<std::uint8_t>(v);
    }
    for (auto& b : destination_bytes) b = static_cast<std::uint8_t>(random());
    source = ImageDescriptor{source_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel32, 4};
    destination =
        ImageDescriptor{destination_bytes.data(), kWidth * 4, kWidth, kHeight, kPixel24, 4};
    BuildImageTables();
  }
};

void ComposeKernel(benchmark::State& state, ComposeKernelKind kind) {
  Frame frame;
  for (auto _ : state) {
    RunComposeKernels(kind, frame.destination, frame.source, kComposeDraw, 0, 0);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ComposeOnPool(benchmark::State& state, std::uint32_t workers) {
  Frame frame;
  DCDstrbtdPrcssng pool(workers != 0 ? workers : GetEngineWorkerCount());
  SetImageJobPool(&pool);
  for (auto _ : state) {
    ComposeBitmap(frame.destination, frame.source, kComposeDraw, 0, true);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  SetImageJobPool(nullptr);
  state.counters["workers"] = pool.GetWorkerCount();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(ComposeKernel, scalar, ComposeKernelKind::kScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposeKernel, sse2, ComposeKernelKind::kVector)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposeOnPool, one_worker, 1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(ComposeOnPool, all_workers, 0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kve
