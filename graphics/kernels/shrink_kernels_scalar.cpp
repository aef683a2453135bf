// The scalar shrinking rows: each formula once, byte by byte.
#include <algorithm>

#include "graphics/kernels/shrink_kernels.h"

namespace kve {
namespace {

// Halves are rounded up, so Average(1, 2) is 2; this matches the byte average of the SSE2 form.
int Average(int p, int q) { return (p + q + 1) >> 1; }

// The two rows are averaged first and the two columns after, and the order of roundings shows in
// the result: a block of 1, 0, 0, 0 gives left 1, right 0 and so 1, where one rounded sum of all
// four would give 0.
void Halve(std::uint8_t* d, const std::uint8_t* top, const std::uint8_t* bottom,
           std::uint32_t count, bool extra) {
  for (std::uint32_t x = 0; x < count; ++x) {
    for (int b = 0; b < 4; ++b) {
      const int left = Average(top[8 * x + b], bottom[8 * x + b]);
      const int right = Average(top[8 * x + 4 + b], bottom[8 * x + 4 + b]);
      d[4 * x + b] = static_cast<std::uint8_t>(Average(left, right));
    }
  }
  // The extra pixel has no right-hand column, so only its two rows are averaged. When top and
  // bottom are the same row, this is a plain copy.
  if (!extra) return;
  for (int b = 0; b < 4; ++b) {
    d[4 * count + b] =
        static_cast<std::uint8_t>(Average(top[8 * count + b], bottom[8 * count + b]));
  }
}

void AddColour(const ImageDescriptor& destination, std::uint32_t x, std::uint32_t y,
               const std::uint8_t* colour, int factor) {
  std::uint8_t* d = destination.Row(y) + 4 * std::size_t{x};
  // A factor of 128 adds the whole colour byte. The sum stops at 255 instead of wrapping, and the
  // fourth byte is left alone.
  for (int c = 0; c < 3; ++c)
    d[c] = static_cast<std::uint8_t>(std::min(255, d[c] + ((colour[c] * factor) >> 7)));
}

void Splat(const ImageDescriptor& destination, const ImageDescriptor& source,
           std::uint32_t shrink_x, std::uint32_t shrink_y, const std::uint16_t* factors) {
  for (std::uint32_t j = 0; j < source.height; ++j) {
    for (std::uint32_t i = 0; i < source.width; ++i) {
      const SplatPlace place = SplatPlaceOf(i, j, source.width, source.height, shrink_x, shrink_y);
      const std::uint8_t* colour = source.Row(j) + 4 * std::size_t{i};
      AddColour(destination, place.x, place.y, colour, factors[place.weights[0]]);
      // A neighbour of weight 0 may lie outside the image, so it must not be touched at all, not
      // even to add 0.
      if (place.weights[1] > 0)
        AddColour(destination, place.x + 1, place.y, colour, factors[place.weights[1]]);
      if (place.weights[2] > 0)
        AddColour(destination, place.x, place.y + 1, colour, factors[place.weights[2]]);
      if (place.weights[3] > 0) {
        AddColour(destination, place.x + 1, place.y + 1, colour, factors[place.weights[3]]);
      }
    }
  }
}

constexpr ShrinkRows kRows{Halve, Splat};

}  // namespace

const ShrinkRows& ScalarShrinkRows() { return kRows; }

}  // namespace kve
