/*
 * Builds a summed-area table of the source's alpha bytes, then finds the alpha total of each
 * target pixel's box from four table entries, so the cost per pixel does not grow with the radii.
 * The table carries an extra zero row and column, so boxes that touch the top or left edge need no
 * special case.
 */
#include "text/layout/box_outline.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kve::layout {

void DrawBoxOutline(const ImageDescriptor& target, const ImageDescriptor& source,
                    std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour) {
  if (target.format != kPixel32 || source.format != kPixel32 || target.pixels == nullptr) return;
  const std::int64_t rx = std::max(radius_x, 0);
  const std::int64_t ry = std::max(radius_y, 0);
  // A source without pixels counts as 0 by 0: every box is then empty and the target is still
  // written, with alpha 0.
  const std::int64_t sw = source.pixels != nullptr ? source.width : 0;
  const std::int64_t sh = source.pixels != nullptr ? source.height : 0;
  // Summed alpha of the source: sums[(y + 1) * (sw + 1) + x + 1] covers rows 0..y, columns 0..x.
  std::vector<std::uint64_t> sums(static_cast<std::size_t>((sw + 1) * (sh + 1)), 0);
  for (std::int64_t y = 0; y < sh; ++y) {
    const std::uint8_t* row = source.Row(static_cast<std::uint32_t>(y));
    std::uint64_t line = 0;
    for (std::int64_t x = 0; x < sw; ++x) {
      line += row[4 * x + 3];
      sums[static_cast<std::size_t>((y + 1) * (sw + 1) + x + 1)] =
          sums[static_cast<std::size_t>(y * (sw + 1) + x + 1)] + line;
    }
  }
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return sums[static_cast<std::size_t>(y * (sw + 1) + x)];
  };
  for (std::int64_t ty = 0; ty < target.height; ++ty) {
    // Source rows ty - 2 ry .. ty lie within the box (the source sits ry rows down).
    const std::int64_t top = std::clamp<std::int64_t>(ty - 2 * ry, 0, sh);
    // The bottom is exclusive. With ry = 1 and 10 source rows, ty = 5 covers rows 3 to 5, ty = 11
    // only row 9, and ty = 12 none.
    const std::int64_t bottom = std::clamp<std::int64_t>(ty + 1, 0, sh);
    std::uint8_t* row = target.Row(static_cast<std::uint32_t>(ty));
    for (std::int64_t tx = 0; tx < target.width; ++tx) {
      const std::int64_t left = std::clamp<std::int64_t>(tx - 2 * rx, 0, sw);
      const std::int64_t right = std::clamp<std::int64_t>(tx + 1, 0, sw);
      std::uint64_t sum = 0;
      if (left < right && top < bottom) {
        // The strip above and the strip to the left both contain the top left corner, so it is
        // added back once.
        sum = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
      }
      const std::uint32_t pixel =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 255)) << 24 | (colour & 0xFFFFFF);
      std::memcpy(row + 4 * tx, &pixel, 4);
    }
  }
}

}  // namespace kve::layout
