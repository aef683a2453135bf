// The SSE2 bicubic rows: the four bytes of a pixel in one 4-lane single-precision vector, each
// tap one multiply and one add per vector.
#include <emmintrin.h>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/bicubic_taps.h"

namespace kve {
namespace {

inline __m128 PixelFloats(const std::uint8_t* p) {
  return _mm_cvtepi32_ps(lanes::BytesToDwords(lanes::Load4(p)));
}

void Rows(const BicubicRows& r) {
  const ImageDescriptor& s = r.source;
  bicubic::ForEachPixel(r, [&s](std::uint8_t* out, const bicubic::Taps& rows,
                                const bicubic::Taps& columns) {
    float sum = 0.0f;
    __m128 acc = _mm_setzero_ps();
    for (int j = 0; j < 4; ++j) {
      if (rows.weight[j] == 0.0f) continue;
      const std::uint8_t* line = s.Row(static_cast<std::uint32_t>(rows.index[j]));
      for (int i = 0; i < 4; ++i) {
        if (columns.weight[i] == 0.0f) continue;
        const float w = columns.weight[i] * rows.weight[j];
        sum += w;
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w), PixelFloats(line + columns.index[i] * 4)));
      }
    }
    const __m128 value = _mm_div_ps(acc, _mm_set1_ps(sum));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    lanes::Store4(out, lanes::DwordsToBytes(_mm_cvtps_epi32(clamped)));
  });
}

}  // namespace

BicubicRowsKernel Sse2BicubicRows() { return Rows; }

}  // namespace kve
