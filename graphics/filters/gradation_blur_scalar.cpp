// The scalar blur passes: one running sum per byte along each line.
#include <algorithm>

#include "graphics/filters/gradation_blur.h"

namespace kve {
namespace {

// Blurs one line of length values, reading value i at in(i) and writing output i with out(i, v).
template <typename In, typename Out>
void BlurLine(std::uint32_t length, const BlurWindow& window, std::uint32_t border, In in,
              Out out) {
  const std::int64_t r = window.radius;
  const std::int64_t last = std::int64_t{length} - 1;
  // The halved value that position q contributes under the border rule.
  const auto contribution = [&](std::int64_t q) -> std::uint32_t {
    if (q < 0 || q > last) {
      if (border == kBlurBorderZero) return 0;
      q = std::clamp<std::int64_t>(q, 0, last);
    }
    return in(static_cast<std::uint32_t>(q)) >> 1;
  };
  std::uint32_t sum = 0;
  for (std::int64_t q = -r; q <= r; ++q) sum += contribution(q);
  for (std::int64_t p = 0; p <= last; ++p) {
    out(static_cast<std::uint32_t>(p), (sum * window.factor) >> 16);
    sum = sum - contribution(p - r) + contribution(p + r + 1);
  }
}

void Rows(const ImageDescriptor& destination, const ImageDescriptor& source,
          const BlurWindow& window, std::uint32_t border) {
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::uint8_t* out = destination.Row(y);
    for (std::uint32_t c = 0; c < 4; ++c) {
      BlurLine(
          source.width, window, border, [&](std::uint32_t x) { return in[4 * x + c]; },
          [&](std::uint32_t x, std::uint32_t v) { out[4 * x + c] = static_cast<std::uint8_t>(v); });
    }
  }
}

void Columns(const ImageDescriptor& destination, const ImageDescriptor& source,
             const BlurWindow& window, std::uint32_t border) {
  for (std::uint32_t x = 0; x < source.width; ++x) {
    for (std::uint32_t c = 0; c < 4; ++c) {
      const std::size_t at = 4 * std::size_t{x} + c;
      BlurLine(
          source.height, window, border, [&](std::uint32_t y) { return source.Row(y)[at]; },
          [&](std::uint32_t y, std::uint32_t v) {
            destination.Row(y)[at] = static_cast<std::uint8_t>(v);
          });
    }
  }
}

constexpr BlurPasses kPasses{Rows, Columns};

}  // namespace

const BlurPasses& ScalarBlurPasses() { return kPasses; }

}  // namespace kve
