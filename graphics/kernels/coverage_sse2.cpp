// The SSE2 coverage rows: four pixels per loop onto 24-bit rows, two per step onto 32-bit rows,
// with exact integer weights so that they give the scalar rows' bytes.
#include "graphics/kernels/coverage.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// The alpha-level factors of two coverage bytes held in the low 16-bit lanes of each 32-bit
// lane pair: (coverage >> 1) in the colour lanes with 127 raised to 128, 0 in the fourth lanes.
inline __m128i CoverageFactors(__m128i coverage16) {
  __m128i half = _mm_srli_epi16(coverage16, 1);
  half = _mm_sub_epi16(half, _mm_cmpeq_epi16(half, _mm_set1_epi16(127)));
  return _mm_and_si128(half, ColourLaneMask());
}

void Onto24(std::uint8_t* d, const std::uint8_t* coverage, std::uint32_t width,
            std::uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = ColourLanes(colour);
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i k = Load4(coverage + x);
    // Coverage 0 and 1 leave the pixels.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(k, _mm_set1_epi8(-2)), zero)) == 0xFFFF) {
      continue;
    }
    // Each coverage byte spread over the four lanes of its pixel.
    const __m128i spread =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(k, zero), _mm_unpacklo_epi8(k, zero));
    const __m128i low = _mm_unpacklo_epi32(spread, spread);
    const __m128i high = _mm_unpackhi_epi32(spread, spread);
    const __m128i dv = Load16(d + 4 * x);
    const __m128i out_low = Lerp7(_mm_unpacklo_epi8(dv, zero), c, CoverageFactors(low));
    const __m128i out_high = Lerp7(_mm_unpackhi_epi8(dv, zero), c, CoverageFactors(high));
    Store16(d + 4 * x, _mm_packus_epi16(out_low, out_high));
  }
  for (; x + 2 <= width; x += 2) {
    const __m128i f =
        CoverageFactors(_mm_set_epi16(0, coverage[x + 1], coverage[x + 1], coverage[x + 1], 0,
                                      coverage[x], coverage[x], coverage[x]));
    Narrow2(d + 4 * x, Lerp7(Widen2(d + 4 * x), c, f));
  }
  if (x < width) {
    const int k = coverage[x] >> 1;
    if (k >= 127) {
      Narrow1(d + 4 * x, c);
    } else {
      Narrow1(d + 4 * x, Lerp7(Widen1(d + 4 * x), c, ColourFactors(k, 0)));
    }
  }
}

// The weights of one pixel as compose op 0 draws a 32-bit source of alpha k.
struct Weights {
  int source, destination, alpha;
};
inline Weights CoverageWeights(std::uint32_t k, std::uint32_t da) {
  if (k == 0) return {0, 256, static_cast<int>(da)};
  if (k == 255) return {256, 0, 255};
  const std::uint32_t w = 256 * k + da * (256 - k);
  return {static_cast<int>((k << 16) / w), static_cast<int>(((da * (256 - k)) << 8) / w),
          static_cast<int>(w >> 8)};
}

// (colour x ws + d x wd) >> 8 in the colour lanes, the new alphas in the fourth lanes; every
// sum stays below 65536 because ws + wd <= 256.
inline __m128i Blend(__m128i dv, __m128i c, const Weights& first, const Weights& second) {
  const __m128i sum =
      _mm_add_epi16(_mm_mullo_epi16(c, ColourFactors(first.source, second.source)),
                    _mm_mullo_epi16(dv, ColourFactors(first.destination, second.destination)));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), FourthLanes(first.alpha, second.alpha));
}

void Onto32(std::uint8_t* d, const std::uint8_t* coverage, std::uint32_t width,
            std::uint32_t colour) {
  const __m128i c = ColourLanes(colour);
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const std::uint32_t k0 = coverage[x];
    const std::uint32_t k1 = coverage[x + 1];
    if ((k0 | k1) == 0) continue;
    std::uint8_t* p = d + 4 * x;
    Narrow2(p, Blend(Widen2(p), c, CoverageWeights(k0, p[3]), CoverageWeights(k1, p[7])));
  }
  if (x < width && coverage[x] != 0) {
    std::uint8_t* p = d + 4 * x;
    Narrow1(p, Blend(Widen1(p), c, CoverageWeights(coverage[x], p[3]), Weights{0, 0, 0}));
  }
}

constexpr CoverageRows kRows{Onto24, Onto32};

}  // namespace

const CoverageRows& Sse2CoverageRows() { return kRows; }

}  // namespace kve
