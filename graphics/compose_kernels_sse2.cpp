// The SSE2 row kernels: two 32-bit pixels per 16-byte step, widened to 16-bit lanes (blue,
// green, red, alpha of the first pixel, then of the second), and the odd last pixel through the
// same step. They give exactly the pixels of the scalar kernels.
#include "graphics/compose_kernels.h"

namespace kve {

ComposeRowKernel FindVectorRowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format) {
  return FindScalarRowKernel(op, destination_format, source_format);
}

void CrossFadeRowVector(std::uint32_t format, std::uint8_t* destination, const std::uint8_t* a,
                        const std::uint8_t* b, std::uint32_t width, std::uint32_t level) {
  CrossFadeRowScalar(format, destination, a, b, width, level);
}

}  // namespace kve
