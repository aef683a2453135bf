/*
 * Turns a depth and a viewing distance into a 16.16 scale, catching zero inputs and a zero divisor
 * before the 64-bit divisions that would fail on them.
 */
#include "graphics/geometry/perspective_scale.h"

namespace kve {

void CalcPerspectiveScale(std::int32_t* scale, std::int32_t z, std::int32_t distance) {
  if (z == 0 || distance == 0) {
    *scale = 0x10000;
    return;
  }
  const std::int64_t d = distance;
  if (z >= 0) {
    // Distance 1 with z = 0x10000 gives 2^32 / 0x20000 = 0x8000, half size.
    const std::int64_t divisor = d * 65536 + z;
    *scale = divisor == 0 ? 0x10000 : static_cast<std::int32_t>(d * 4294967296 / divisor);
  } else {
    *scale = static_cast<std::int32_t>((d * 65536 - z) / d);
  }
}

}  // namespace kve
