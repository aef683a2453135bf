// The scalar transition row: the weight and the move of each pixel, byte by byte.
#include <algorithm>
#include <cstring>

#include "graphics/kernels/transition_blend.h"

namespace kve {
namespace {

void Row(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask, std::uint32_t width,
         std::uint32_t shift, std::int32_t bias, const std::uint16_t* factors, bool copy_full) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const std::int32_t w = static_cast<std::int32_t>(std::uint32_t{mask[x]} << shift) + bias;
    if (w <= 0) continue;
    if (w >= 256 && copy_full) {
      std::memcpy(d, s, 4);
      continue;
    }
    const int f = factors[std::min(w, 256)];
    for (int c = 0; c < 3; ++c) {
      d[c] = static_cast<std::uint8_t>(d[c] + ((((s[c] - d[c]) << 4) * f) >> 16));
    }
  }
}

}  // namespace

TransitionRow ScalarTransitionRow() { return Row; }

}  // namespace kve
