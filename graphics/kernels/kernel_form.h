// Which build of a pixel kernel runs. Every kernel of the image library exists twice: a plain
// scalar form that states each formula once and serves as the reference, and the SSE2 form that
// the library runs (a few kernels, such as the bicubic rows, run a wider AVX2 build in its place
// where the processor has it). All give the same bytes for every input; tests compare them.
#pragma once

#include <cstdint>

namespace kve {

enum class KernelForm : std::uint8_t {
  kScalar,
  kSse2,
};

}  // namespace kve
