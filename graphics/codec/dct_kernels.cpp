#include "graphics/codec/dct_kernels.h"

#include <atomic>

namespace kve {
namespace {

#ifdef __SSE2__
constexpr std::uint32_t kBuildLevel = 2;
#else
constexpr std::uint32_t kBuildLevel = 0;
#endif

std::atomic<std::uint32_t> cpu_level{kBuildLevel};

}  // namespace

void CodecSetCpuLevel(std::uint32_t level) { cpu_level.store(level, std::memory_order_relaxed); }
std::uint32_t CodecGetCpuLevel() { return cpu_level.load(std::memory_order_relaxed); }

const DctKernels& CurrentDctKernels() {
  return CodecGetCpuLevel() >= 2 ? Sse2DctKernels() : ScalarDctKernels();
}

}  // namespace kve
