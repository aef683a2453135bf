// The SSE2 outline spreading: for each source row, the saturated sums of the alphas across the
// square's width, sixteen columns at a time, added with byte saturation to the square's rows of
// the destination. Saturating additions of non-negative values give min(255, the whole sum) in
// any order, so the result is that of the scalar pass.
#include <algorithm>
#include <cstring>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/kernels/outline_mask.h"

namespace kve {
namespace {

using namespace lanes;

// The alphas of the source row at columns first .. first + count - 1 (0 outside the row).
void GatherAlphas(std::uint8_t* out, const std::uint8_t* row, std::uint32_t width,
                  std::int64_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t x = first + i;
    out[i] = x >= 0 && x < width ? row[4 * x + 3] : 0;
  }
}

void Spread(const ImageDescriptor& destination, const ImageDescriptor& source,
            std::uint32_t outline_width) {
  const std::uint32_t w = outline_width;
  // Output columns 8 - w .. 8 + width - 1 + w, each the sum over source columns c - 8 - w to
  // c - 8 + w.
  const std::uint32_t span = source.width + 2 * w;
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.Row(y);
    for (std::uint32_t q = 0; q < span; q += 16) {
      alignas(16) std::uint8_t alphas[16 + 8];
      GatherAlphas(alphas, row, source.width, static_cast<std::int64_t>(q) - 2 * w, 16 + 2 * w);
      __m128i sums = _mm_setzero_si128();
      for (std::uint32_t t = 0; t <= 2 * w; ++t) sums = _mm_adds_epu8(sums, Load16(alphas + t));
      const std::uint32_t count = std::min<std::uint32_t>(16, span - q);
      for (std::uint32_t j = 0; j <= 2 * w; ++j) {
        std::uint8_t* out = destination.Row(y + 8 - w + j) + 8 - w + q;
        if (count == 16) {
          Store16(out, _mm_adds_epu8(Load16(out), sums));
        } else {
          alignas(16) std::uint8_t tail[16] = {};
          std::memcpy(tail, out, count);
          Store16(tail, _mm_adds_epu8(Load16(tail), sums));
          std::memcpy(out, tail, count);
        }
      }
    }
  }
}

}  // namespace

OutlineSpread Sse2OutlineSpread() { return Spread; }

}  // namespace kve
