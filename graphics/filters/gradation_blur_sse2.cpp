// The SSE2 blur passes. Sums live in 16-bit lanes (halved values keep a window of 511 below
// 65536), two pixels (eight bytes) per register. The row pass walks each row two outputs per
// step, moving each sum of the pair by the two values that leave its window and the two that
// enter; the column
// pass sweeps down strips of up to 64 columns, moving a row of sums from one output row to the
// next. Each output is the high half of sum x f, as in the scalar pass.
#include <algorithm>

#include "graphics/filters/gradation_blur.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// The halved contributions of positions q and q + 1 of a line of 32-bit pixels (every pixel at
// pixel(i)), under the border rule: four 16-bit lanes each.
template <typename Pixel>
inline __m128i PairContribution(std::int64_t q, std::int64_t last, std::uint32_t border,
                                Pixel pixel) {
  if (q >= 0 && q + 1 <= last) return _mm_srli_epi16(Widen2(pixel(q)), 1);
  const auto one = [&](std::int64_t i) {
    if (i < 0 || i > last) {
      if (border == kBlurBorderZero) return _mm_setzero_si128();
      i = std::clamp<std::int64_t>(i, 0, last);
    }
    return _mm_srli_epi16(Widen1(pixel(i)), 1);
  };
  return _mm_unpacklo_epi64(one(q), one(q + 1));
}

void Rows(const ImageDescriptor& destination, const ImageDescriptor& source,
          const BlurWindow& window, std::uint32_t border) {
  const std::int64_t r = window.radius;
  const std::int64_t last = std::int64_t{source.width} - 1;
  const __m128i f = _mm_set1_epi16(static_cast<short>(window.factor));
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::uint8_t* out = destination.Row(y);
    const auto pixel = [in](std::int64_t i) { return in + 4 * i; };
    // The sums of positions 0 and 1: the first window, then moved by one.
    __m128i first = _mm_setzero_si128();
    for (std::int64_t q = -r; q <= r; q += 2) {
      const __m128i pair = PairContribution(q, last, border, pixel);
      first =
          _mm_add_epi16(first, q + 1 <= r ? _mm_add_epi16(pair, _mm_srli_si128(pair, 8)) : pair);
    }
    first = _mm_unpacklo_epi64(first, first);
    const __m128i moved = _mm_sub_epi16(PairContribution(r + 1, last, border, pixel),
                                        PairContribution(-r, last, border, pixel));
    // Lanes 0-3: the sum at p; lanes 4-7: the sum at p + 1.
    __m128i sums = _mm_add_epi16(first, _mm_slli_si128(moved, 8));
    std::int64_t p = 0;
    for (; p + 1 <= last; p += 2) {
      Narrow2(out + 4 * p, _mm_mulhi_epu16(sums, f));
      // Two positions leave each window and two enter.
      const __m128i leaving = _mm_add_epi16(PairContribution(p - r, last, border, pixel),
                                            PairContribution(p - r + 1, last, border, pixel));
      const __m128i entering = _mm_add_epi16(PairContribution(p + r + 1, last, border, pixel),
                                             PairContribution(p + r + 2, last, border, pixel));
      sums = _mm_add_epi16(_mm_sub_epi16(sums, leaving), entering);
    }
    if (p == last) Narrow1(out + 4 * p, _mm_mulhi_epu16(sums, f));
  }
}

constexpr std::uint32_t kStrip = 64;

void Columns(const ImageDescriptor& destination, const ImageDescriptor& source,
             const BlurWindow& window, std::uint32_t border) {
  const std::int64_t r = window.radius;
  const std::int64_t last = std::int64_t{source.height} - 1;
  const __m128i f = _mm_set1_epi16(static_cast<short>(window.factor));
  // The row a position contributes under the border rule, or null for zeros.
  const auto row_of = [&](std::int64_t q) -> const std::uint8_t* {
    if (q < 0 || q > last) {
      if (border == kBlurBorderZero) return nullptr;
      q = std::clamp<std::int64_t>(q, 0, last);
    }
    return source.Row(static_cast<std::uint32_t>(q));
  };
  for (std::uint32_t left = 0; left < source.width; left += kStrip) {
    const std::uint32_t width = std::min(kStrip, source.width - left);
    const std::uint32_t pairs = (width + 1) / 2;
    // The halved contributions of one row of the strip, pair by pair (an odd last column alone).
    const auto contribution = [&](const std::uint8_t* row, std::uint32_t pair) {
      const std::uint8_t* at = row + 4 * (std::size_t{left} + 2 * pair);
      return _mm_srli_epi16(2 * pair + 1 < width ? Widen2(at) : Widen1(at), 1);
    };
    __m128i sums[kStrip / 2];
    for (std::uint32_t i = 0; i < pairs; ++i) sums[i] = _mm_setzero_si128();
    for (std::int64_t q = -r; q <= r; ++q) {
      if (const std::uint8_t* row = row_of(q)) {
        for (std::uint32_t i = 0; i < pairs; ++i)
          sums[i] = _mm_add_epi16(sums[i], contribution(row, i));
      }
    }
    for (std::int64_t y = 0; y <= last; ++y) {
      std::uint8_t* out = destination.Row(static_cast<std::uint32_t>(y)) + 4 * std::size_t{left};
      const std::uint8_t* leaving = row_of(y - r);
      const std::uint8_t* entering = row_of(y + r + 1);
      for (std::uint32_t i = 0; i < pairs; ++i) {
        const __m128i blurred = _mm_mulhi_epu16(sums[i], f);
        if (2 * i + 1 < width) {
          Narrow2(out + 8 * i, blurred);
        } else {
          Narrow1(out + 8 * i, blurred);
        }
        if (leaving != nullptr) sums[i] = _mm_sub_epi16(sums[i], contribution(leaving, i));
        if (entering != nullptr) sums[i] = _mm_add_epi16(sums[i], contribution(entering, i));
      }
    }
  }
}

constexpr BlurPasses kPasses{Rows, Columns};

}  // namespace

const BlurPasses& Sse2BlurPasses() { return kPasses; }

}  // namespace kve
