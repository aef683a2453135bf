/*
 * Chooses a kernel set from the process-wide level and the detected vector units. Each
 * CurrentDctKernels call reads the level afresh, so a change affects later calls, not a reference
 * already fetched.
 */
#include "graphics/codec/dct_kernels.h"

#include <atomic>

#include "graphics/compose_kernels.h"

namespace kve {
namespace {

#ifdef __SSE2__
constexpr std::uint32_t kBuildLevel = 2;
#else
constexpr std::uint32_t kBuildLevel = 0;
#endif

std::atomic<std::uint32_t> cpu_level{kBuildLevel};

}  // namespace

// Relaxed order suffices because the level publishes no other data.
void CodecSetCpuLevel(std::uint32_t level) { cpu_level.store(level, std::memory_order_relaxed); }
std::uint32_t CodecGetCpuLevel() { return cpu_level.load(std::memory_order_relaxed); }

const DctKernels& CurrentDctKernels() {
  if (CodecGetCpuLevel() < 2) return ScalarDctKernels();
  return BestComposeKernelKind() >= ComposeKernelKind::kAvx2 ? Avx2DctKernels() : Sse2DctKernels();
}

}  // namespace kve
