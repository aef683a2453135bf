// The scalar mask kernels: pixel after pixel, byte after byte.
#include <cstring>

#include "graphics/warps/transition_cover.h"
#include "graphics/warps/transition_masks.h"

namespace kve {
namespace {

// The walk takes its size from the destination alone, so source and mask must reach at least as
// far. Source and destination advance four bytes a pixel whatever their format, the mask one.
template <typename Pixel>
void ForEachPixel(const MaskRows& rows, Pixel pixel) {
  for (std::uint32_t y = 0; y < rows.destination.height; ++y) {
    std::uint8_t* d = rows.destination.Row(y);
    const std::uint8_t* s = rows.source.Row(y);
    const std::uint8_t* m = rows.mask.Row(y);
    for (std::uint32_t x = 0; x < rows.destination.width; ++x, d += 4, s += 4) pixel(d, s, m[x]);
  }
}

void CoverAlpha(const MaskRows& rows, std::uint32_t shift, std::int32_t bias) {
  const bool alpha = rows.source.format == kPixel32;
  ForEachPixel(rows, [=](std::uint8_t* d, const std::uint8_t* s, std::uint8_t m) {
    std::memcpy(d, s, 3);
    d[3] = static_cast<std::uint8_t>(cover::Alpha(m, shift, bias, alpha, s[3]));
  });
}

void CoverBlend(const MaskRows& rows, std::uint32_t shift, std::int64_t bias,
                const std::uint16_t* factors) {
  const bool alpha = rows.source.format == kPixel32;
  ForEachPixel(rows, [=](std::uint8_t* d, const std::uint8_t* s, std::uint8_t m) {
    const int i = cover::BlendIndex(m, shift, bias, alpha, s[3]);
    // A negative index means the pixel is not covered; returning here also keeps it from being
    // used on the factor table.
    if (i < 0) return;
    for (int c = 0; c < 3; ++c) {
      // A factor of 4096 is the whole way: from 100 to 200 with 2048, ((100 << 4) x 2048) >> 16 is
      // 50, giving 150.
      d[c] = static_cast<std::uint8_t>(d[c] + ((((s[c] - d[c]) << 4) * factors[i]) >> 16));
    }
  });
}

void MaskCopy(const MaskRows& rows) {
  ForEachPixel(rows, [](std::uint8_t* d, const std::uint8_t* s, std::uint8_t m) {
    if (m != 0) {
      std::memcpy(d, s, 4);
    } else {
      std::memset(d, 0, 4);
    }
  });
}

void MaskBlend(const MaskRows& rows, const std::uint16_t* factors) {
  ForEachPixel(rows, [=](std::uint8_t* d, const std::uint8_t* s, std::uint8_t m) {
    if (m == 0 || s[3] < 2) return;
    // Alpha 2 to 255 gives entries 1 to 127, so entry 0 is not read here.
    const int f = factors[s[3] >> 1];
    // In this table's scale 128 is the whole way: from 100 to 200 with 64 moves by 50.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * f) >> 7));
  });
}

}  // namespace

const TransitionMaskKernels& ScalarTransitionMaskKernels() {
  static const TransitionMaskKernels kernels{CoverAlpha, CoverBlend, MaskCopy, MaskBlend};
  return kernels;
}

}  // namespace kve
