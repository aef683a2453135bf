// The SSE2 sine wave row: two destination pixels per step where both source pixels of each
// lie inside the row, single pixels with zeros beyond the row's ends elsewhere.
#include <algorithm>

#include "graphics/filters/sine_wave.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

void Row(std::uint8_t* d, const std::uint8_t* s, std::uint32_t destination_width,
         std::uint32_t source_width, std::int64_t offset) {
  const std::int64_t start = offset >> 16;
  const __m128i f = _mm_set1_epi16(static_cast<short>((offset >> 12) & 15));
  const auto mix = [f](__m128i a, __m128i b) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), f), 4));
  };
  const auto pixel = [&](std::int64_t i) {
    return i >= 0 && i < source_width ? Widen1(s + 4 * i) : _mm_setzero_si128();
  };
  // Destination pixels x whose source pixels start + x and start + x + 2 both lie in the row.
  const std::int64_t inner_first = std::clamp<std::int64_t>(-start, 0, destination_width);
  const std::int64_t inner_last = std::clamp<std::int64_t>(std::int64_t{source_width} - 2 - start,
                                                           inner_first, destination_width);
  std::int64_t x = 0;
  for (; x < inner_first; ++x) Narrow1(d + 4 * x, mix(pixel(start + x), pixel(start + x + 1)));
  for (; x + 1 < inner_last; x += 2) {
    const std::uint8_t* at = s + 4 * (start + x);
    Narrow2(d + 4 * x, mix(Widen2(at), Widen2(at + 4)));
  }
  for (; x < destination_width; ++x) {
    Narrow1(d + 4 * x, mix(pixel(start + x), pixel(start + x + 1)));
  }
}

}  // namespace

SineWaveRow Sse2SineWaveRow() { return Row; }

}  // namespace kve
