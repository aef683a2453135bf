// The SSE2 transition row: two pixels per step, each pixel's factor from the table spread over
// its colour lanes.
#include <algorithm>

#include "graphics/kernels/lanes_sse2.h"
#include "graphics/kernels/transition_blend.h"

namespace kve {
namespace {

using namespace lanes;

// The factor of a weight (0 where the pixel stays) and whether the pixel is copied whole.
struct Move {
  int factor;
  bool copy;
};
inline Move MoveOf(std::int32_t w, const std::uint16_t* factors, bool copy_full) {
  if (w <= 0) return {0, false};
  if (w >= 256 && copy_full) return {0, true};
  return {factors[std::min(w, 256)], false};
}

// The pixels of the pair moved toward the source, and copied where a pixel is copied whole.
inline __m128i Step(__m128i dv, __m128i sv, const Move& first, const Move& second) {
  const __m128i moved = Lerp12(dv, sv, ColourFactors(first.factor, second.factor));
  const short copy0 = first.copy ? -1 : 0;
  const short copy1 = second.copy ? -1 : 0;
  return Select(_mm_set_epi16(copy1, copy1, copy1, copy1, copy0, copy0, copy0, copy0), sv, moved);
}

void Row(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask, std::uint32_t width,
         std::uint32_t shift, std::int32_t bias, const std::uint16_t* factors, bool copy_full) {
  const auto weight = [shift, bias](std::uint8_t m) {
    return static_cast<std::int32_t>(std::uint32_t{m} << shift) + bias;
  };
  std::uint32_t x = 0;
  for (; x + 2 <= width; x += 2) {
    const std::int32_t w0 = weight(mask[x]);
    const std::int32_t w1 = weight(mask[x + 1]);
    if (w0 <= 0 && w1 <= 0) continue;
    Narrow2(d + 4 * x, Step(Widen2(d + 4 * x), Widen2(s + 4 * x), MoveOf(w0, factors, copy_full),
                            MoveOf(w1, factors, copy_full)));
  }
  if (x < width) {
    const std::int32_t w = weight(mask[x]);
    if (w > 0) {
      Narrow1(d + 4 * x, Step(Widen1(d + 4 * x), Widen1(s + 4 * x), MoveOf(w, factors, copy_full),
                              Move{0, false}));
    }
  }
}

}  // namespace

TransitionRow Sse2TransitionRow() { return Row; }

}  // namespace kve
