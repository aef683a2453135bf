// The scalar outline spreading: every alpha added to its square, byte by byte.
#include <algorithm>

#include "graphics/kernels/outline_mask.h"

namespace kve {
namespace {

void Spread(const ImageDescriptor& destination, const ImageDescriptor& source,
            std::uint32_t outline_width) {
  const int w = static_cast<int>(outline_width);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    for (std::uint32_t x = 0; x < source.width; ++x) {
      const int a = source.Row(y)[4 * x + 3];
      // An alpha of 0 would add nothing to its square.
      if (a == 0) continue;
      for (int j = -w; j <= w; ++j) {
        // The sums are signed because j and i go below 0. With w at most 3 the lowest row and
        // column are 5, so the cast back does not wrap.
        std::uint8_t* row =
            destination.Row(static_cast<std::uint32_t>(static_cast<int>(y) + 8 + j));
        for (int i = -w; i <= w; ++i) {
          std::uint8_t& d = row[static_cast<int>(x) + 8 + i];
          // Clamping at each addition is order-independent, as no alpha is negative: 200 and 100
          // give 255 either way.
          d = static_cast<std::uint8_t>(std::min(255, d + a));
        }
      }
    }
  }
}

}  // namespace

OutlineSpread ScalarOutlineSpread() { return Spread; }

}  // namespace kve
