// The SSE2 bicubic rows: the four bytes of a pixel in one 4-lane single-precision vector, each
// tap one multiply and one add per vector.
#include <emmintrin.h>

#include <type_traits>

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
      float row_sum = 0.0f;
      __m128 row_acc = _mm_setzero_ps();
      // The indices are consecutive, so testing the first and last covers all four; only then do
      // the 16 bytes loaded below lie within the row.
      if (columns.index[0] >= 0 && columns.index[3] < s.width) {
        // All four columns inside: one load, and the taps of weight 0 add nothing either way.
        const __m128i bytes = lanes::Load16(line + columns.index[0] * 4);
        const __m128i zero = _mm_setzero_si128();
        // Widens bytes to 16 bits: low holds pixels 0 and 1, high holds 2 and 3. Shifting either
        // right by 8 bytes brings its second pixel to the bottom.
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        const __m128 w = _mm_mul_ps(_mm_loadu_ps(columns.weight), _mm_set1_ps(rows.weight[j]));
        alignas(16) float ws[4];
        _mm_store_ps(ws, w);
        // Added left to right, as the tap-by-tap loop does; another grouping could round
        // differently.
        row_sum = ((ws[0] + ws[1]) + ws[2]) + ws[3];
        // The lane comes in as a type because the shuffle needs a compile-time constant: 0x55
        // repeats weight 1 in all four lanes, 0xAA weight 2.
        const auto term = [&w](__m128i pixel, auto lane) {
          return _mm_mul_ps(_mm_shuffle_ps(w, w, decltype(lane)::value),
                            _mm_cvtepi32_ps(_mm_unpacklo_epi16(pixel, _mm_setzero_si128())));
        };
        row_acc = term(low, std::integral_constant<int, 0x00>{});
        row_acc =
            _mm_add_ps(row_acc, term(_mm_srli_si128(low, 8), std::integral_constant<int, 0x55>{}));
        row_acc = _mm_add_ps(row_acc, term(high, std::integral_constant<int, 0xAA>{}));
        row_acc =
            _mm_add_ps(row_acc, term(_mm_srli_si128(high, 8), std::integral_constant<int, 0xFF>{}));
      } else {
        for (int i = 0; i < 4; ++i) {
          // A column outside the source has weight 0 and must be skipped before its address is
          // read.
          if (columns.weight[i] == 0.0f) continue;
          const float w = columns.weight[i] * rows.weight[j];
          row_sum += w;
          row_acc = _mm_add_ps(
              row_acc, _mm_mul_ps(_mm_set1_ps(w), PixelFloats(line + columns.index[i] * 4)));
        }
      }
      sum += row_sum;
      acc = _mm_add_ps(acc, row_acc);
    }
    const __m128 value = _mm_div_ps(acc, _mm_set1_ps(sum));
    // The operand order matters: _mm_max_ps returns its second operand when either is NaN, so the
    // 0 / 0 of a pixel without taps becomes 0.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    // Rounds by the current SSE mode, by default to nearest with ties to even, like nearbyint in
    // ToByte.
    lanes::Store4(out, lanes::DwordsToBytes(_mm_cvtps_epi32(clamped)));
  });
}

}  // namespace

BicubicRowsKernel Sse2BicubicRows() { return Rows; }

}  // namespace kve
