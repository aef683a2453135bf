// The SSE2 shrinking rows: the reduction four destination pixels per step with byte averages
// (which round up, as the formula does), the splat one source pixel per step onto pairs of
// destination pixels with saturating narrowing.
#include "graphics/kernels/lanes_sse2.h"
#include "graphics/kernels/shrink_kernels.h"

namespace kve {
namespace {

using namespace lanes;

void Halve(std::uint8_t* d, const std::uint8_t* top, const std::uint8_t* bottom,
           std::uint32_t count, bool extra) {
  std::uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i first = _mm_avg_epu8(Load16(top + 8 * x), Load16(bottom + 8 * x));
    const __m128i second = _mm_avg_epu8(Load16(top + 8 * x + 16), Load16(bottom + 8 * x + 16));
    const __m128 a = _mm_castsi128_ps(first);
    const __m128 b = _mm_castsi128_ps(second);
    const __m128i left = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i right = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    Store16(d + 4 * x, _mm_avg_epu8(left, right));
  }
  for (; x < count; ++x) {
    const __m128i left = _mm_avg_epu8(Load4(top + 8 * x), Load4(bottom + 8 * x));
    const __m128i right = _mm_avg_epu8(Load4(top + 8 * x + 4), Load4(bottom + 8 * x + 4));
    Store4(d + 4 * x, _mm_avg_epu8(left, right));
  }
  if (extra) Store4(d + 4 * count, _mm_avg_epu8(Load4(top + 8 * count), Load4(bottom + 8 * count)));
}

// Adds (colour x factor) >> 7 to one destination pixel, or to it and its right neighbour.
inline void AddPair(std::uint8_t* d, __m128i colour, int first, int second, bool pair) {
  const __m128i add = _mm_srli_epi16(_mm_mullo_epi16(colour, ColourFactors(first, second)), 7);
  if (pair) {
    Narrow2(d, _mm_add_epi16(Widen2(d), add));
  } else {
    Narrow1(d, _mm_add_epi16(Widen1(d), add));
  }
}

void Splat(const ImageDescriptor& destination, const ImageDescriptor& source,
           std::uint32_t shrink_x, std::uint32_t shrink_y, const std::uint16_t* factors) {
  for (std::uint32_t j = 0; j < source.height; ++j) {
    for (std::uint32_t i = 0; i < source.width; ++i) {
      const SplatPlace place = SplatPlaceOf(i, j, source.width, source.height, shrink_x, shrink_y);
      const __m128i one = Widen1(source.Row(j) + 4 * std::size_t{i});
      const __m128i colour = _mm_unpacklo_epi64(one, one);
      // The right neighbour is touched only inside the row; its weight is 0 at the edge.
      const bool pair = place.x + 1 < destination.width;
      std::uint8_t* d = destination.Row(place.y) + 4 * std::size_t{place.x};
      AddPair(d, colour, factors[place.weights[0]], factors[place.weights[1]], pair);
      if (place.weights[2] > 0 || place.weights[3] > 0) {
        AddPair(d + destination.pitch, colour, factors[place.weights[2]], factors[place.weights[3]],
                pair);
      }
    }
  }
}

constexpr ShrinkRows kRows{Halve, Splat};

}  // namespace

const ShrinkRows& Sse2ShrinkRows() { return kRows; }

}  // namespace kve
