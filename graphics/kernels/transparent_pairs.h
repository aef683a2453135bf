// The transparent-pair rule of the 32-bit kernels that work two pixels at a time: a pair of
// pixels (columns 2k and 2k + 1 of a row) whose alpha bytes are both 0, and a lone last pixel of
// alpha 0, are written as 0 (all four bytes); a transparent pixel beside a visible one goes
// through the formula like any other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kve {

// Runs pixel(d, s) on every 32-bit pixel of a row under the rule.
template <typename Pixel>
void ForPixelsWithTransparentPairs(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                                   Pixel pixel) {
  for (std::uint32_t x = 0; x < width; x += 2) {
    const std::uint32_t count = std::min<std::uint32_t>(2, width - x);
    const bool clear = s[4 * x + 3] == 0 && (count == 1 || s[4 * x + 7] == 0);
    for (std::uint32_t i = x; i < x + count; ++i) {
      if (clear) {
        std::memset(d + 4 * i, 0, 4);
      } else {
        pixel(d + 4 * i, s + 4 * i);
      }
    }
  }
}

}  // namespace kve
