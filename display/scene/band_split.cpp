/*
 * Divides an inclusive rectangle into full-width strips by integer arithmetic; the count is known
 * before any strip is stored, so a null list serves for merely asking how many there would be.
 */
#include "display/scene/band_split.h"

#include <algorithm>

namespace kve {

std::uint32_t SplitRectIntoBands(std::vector<PixelRect>* out, const PixelRect& rect,
                                 std::uint32_t band_area) {
  if (rect.right < rect.left || rect.bottom < rect.top) return 0;
  const auto width = static_cast<std::uint32_t>(rect.right - rect.left + 1);
  const auto height = static_cast<std::uint32_t>(rect.bottom - rect.top + 1);
  const std::uint32_t rows = std::max<std::uint32_t>(band_area / width, 1);
  // Rounds up: 100 columns, 70 rows and an area of 3000 give 30 rows a band and 3 bands.
  const std::uint32_t count = height / rows + (height % rows != 0 ? 1 : 0);
  if (out != nullptr) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::int32_t top = rect.top + static_cast<std::int32_t>(i * rows);
      const std::int32_t bottom = std::min(rect.bottom, top + static_cast<std::int32_t>(rows) - 1);
      out->push_back({rect.left, top, rect.right, bottom});
    }
  }
  return count;
}

}  // namespace kve
