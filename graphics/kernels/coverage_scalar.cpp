// The scalar coverage rows: each formula once, pixel by pixel.
#include <cstring>

#include "graphics/kernels/coverage.h"

namespace kve {
namespace {

// The alpha-level factor of k = coverage >> 1: k for 0..126, 128 for 127 and 128.
int AlphaLevelFactor(int k) { return k < 127 ? k : 128; }

void Onto24(std::uint8_t* d, const std::uint8_t* coverage, std::uint32_t width,
            std::uint32_t colour) {
  const int c[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                    static_cast<int>((colour >> 16) & 0xFF)};
  for (std::uint32_t x = 0; x < width; ++x, d += 4) {
    const int k = coverage[x] >> 1;
    if (k == 0) continue;
    // The lone last pixel of an odd row is written whole: the colour with fourth byte 0.
    if (k >= 127 && x + 1 == width && width % 2 == 1) {
      const std::uint32_t out = colour & 0xFFFFFF;
      std::memcpy(d, &out, 4);
      continue;
    }
    const int f = AlphaLevelFactor(k);
    for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>(d[i] + (((c[i] - d[i]) * f) >> 7));
  }
}

void Onto32(std::uint8_t* d, const std::uint8_t* coverage, std::uint32_t width,
            std::uint32_t colour) {
  const std::uint32_t c[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  for (std::uint32_t x = 0; x < width; ++x, d += 4) {
    const std::uint32_t k = coverage[x];
    if (k == 0) continue;
    if (k == 255) {
      const std::uint32_t out = colour | 0xFF000000;
      std::memcpy(d, &out, 4);
      continue;
    }
    const std::uint32_t da = d[3];
    const std::uint32_t w = 256 * k + da * (256 - k);
    const std::uint32_t ws = (k << 16) / w;
    const std::uint32_t wd = ((da * (256 - k)) << 8) / w;
    for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>((c[i] * ws + d[i] * wd) >> 8);
    d[3] = static_cast<std::uint8_t>(w >> 8);
  }
}

constexpr CoverageRows kRows{Onto24, Onto32};

}  // namespace

const CoverageRows& ScalarCoverageRows() { return kRows; }

}  // namespace kve
