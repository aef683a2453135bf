// The SSE2 mask kernels: the coverage of eight pixels at once in 16-bit lanes, and the colour
// moves two pixels per step with each pixel's factor spread over its colour lanes.
#include <cstring>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/warps/transition_cover.h"
#include "graphics/warps/transition_masks.h"

namespace kve {
namespace {

using namespace lanes;

void CoverAlpha(const MaskRows& rows, std::uint32_t shift, std::int32_t bias) {
  const bool alpha = rows.source.format == kPixel32;
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  // The narrowing to 16 bits holds only for small shifts: at shift 6 and level 256 the bias is 65
  // x 256 = 16640, and the largest mask term is 255 << 6 = 16320, so both the bias and the
  // difference fit a signed lane.
  const __m128i biases = _mm_set1_epi16(static_cast<short>(bias));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (std::uint32_t y = 0; y < rows.destination.height; ++y) {
    ForFourPixels<4, 4, 1>(
        rows.destination.Row(y), rows.source.Row(y), rows.mask.Row(y), rows.destination.width,
        [&](std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m) {
          // Coverage in 16-bit lanes: bias - (m << shift) stays within them for shift <= 6.
          const __m128i masks = _mm_unpacklo_epi8(Load4(m), _mm_setzero_si128());
          __m128i cover = _mm_sub_epi16(biases, _mm_sll_epi16(masks, count));
          // The signed clamp has to come before the alpha product, which relies on cover being 0
          // to 255.
          cover = _mm_min_epi16(_mm_max_epi16(cover, _mm_setzero_si128()), _mm_set1_epi16(255));
          const __m128i pixels = Load16(s);
          if (alpha) {
            const __m128i sa = _mm_packs_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
            // The product reaches 255 x 255 = 65025, which fills all 16 bits, so the shift must be
            // the logical one; an arithmetic shift would take it for negative. Full cover with
            // full alpha gives 254.
            cover = _mm_srli_epi16(_mm_mullo_epi16(cover, sa), 8);
          }
          // Each cover value is widened to its pixel's 32-bit lane and moved to the top byte, the
          // one the colour mask has cleared.
          const __m128i alphas = _mm_slli_epi32(_mm_unpacklo_epi16(cover, _mm_setzero_si128()), 24);
          Store16(d, _mm_or_si128(_mm_and_si128(pixels, colour), alphas));
        });
  }
}

// Moves each pixel's colour toward the source by factor(x, source row, mask row) (0 leaves it),
// two pixels per step, with lerp the move's formula.
template <typename Factor, typename Lerp>
void BlendRows(const MaskRows& rows, Factor factor, Lerp lerp) {
  const std::uint32_t width = rows.destination.width;
  for (std::uint32_t y = 0; y < rows.destination.height; ++y) {
    std::uint8_t* d = rows.destination.Row(y);
    const std::uint8_t* s = rows.source.Row(y);
    const std::uint8_t* m = rows.mask.Row(y);
    std::uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
      const int f0 = factor(x, s, m);
      const int f1 = factor(x + 1, s, m);
      // When neither pixel moves, the pair is not written at all. If only one has a factor, both
      // go through the lerp and the zero factor leaves the other as it was.
      if ((f0 | f1) == 0) continue;
      std::uint8_t* p = d + x * 4;
      Narrow2(p, lerp(Widen2(p), Widen2(s + x * 4), ColourFactors(f0, f1)));
    }
    // An odd width leaves one pixel, which goes alone because a pair would reach past the row:
    // width 5 takes pairs at 0 and 2, then pixel 4.
    if (x < width) {
      const int f = factor(x, s, m);
      if (f != 0) {
        std::uint8_t* p = d + x * 4;
        Narrow1(p, lerp(Widen1(p), Widen1(s + x * 4), ColourFactors(f, 0)));
      }
    }
  }
}

void CoverBlend(const MaskRows& rows, std::uint32_t shift, std::int64_t bias,
                const std::uint16_t* factors) {
  const bool alpha = rows.source.format == kPixel32;
  BlendRows(
      rows,
      [=](std::uint32_t x, const std::uint8_t* s, const std::uint8_t* m) {
        const int i = cover::BlendIndex(m[x], shift, bias, alpha, s[x * 4 + 3]);
        // An uncovered pixel becomes factor 0, BlendRows' sign to leave it, so the negative index
        // never reaches the table.
        return i < 0 ? 0 : static_cast<int>(factors[i]);
      },
      Lerp12);
}

void MaskCopy(const MaskRows& rows) {
  for (std::uint32_t y = 0; y < rows.destination.height; ++y) {
    ForFourPixels<4, 4, 1>(
        rows.destination.Row(y), rows.source.Row(y), rows.mask.Row(y), rows.destination.width,
        [](std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m) {
          // The lanes are all ones where the mask byte is 0, and the and-not below inverts them:
          // mask bytes 0 and 7 give a zero pixel and a copied one.
          const __m128i set = _mm_cmpeq_epi32(BytesToDwords(Load4(m)), _mm_setzero_si128());
          Store16(d, _mm_andnot_si128(set, Load16(s)));
        });
  }
}

void MaskBlend(const MaskRows& rows, const std::uint16_t* factors) {
  BlendRows(
      rows,
      [=](std::uint32_t x, const std::uint8_t* s, const std::uint8_t* m) {
        const std::uint8_t sa = s[x * 4 + 3];
        return m[x] == 0 || sa < 2 ? 0 : static_cast<int>(factors[sa >> 1]);
      },
      Lerp7);
}

}  // namespace

// The kernels' names are the same as in the scalar form; the unnamed namespace makes this table
// bind to the ones above.
const TransitionMaskKernels& Sse2TransitionMaskKernels() {
  static const TransitionMaskKernels kernels{CoverAlpha, CoverBlend, MaskCopy, MaskBlend};
  return kernels;
}

}  // namespace kve
