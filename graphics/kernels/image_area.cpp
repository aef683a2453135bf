/*
 * Works out which pixels the effect kernels touch: images are cut to the size they share, rects
 * are shifted without wrapping, and the border around a rect is cleared in up to four strips.
 * Callers must stop when narrowing returns false, as the descriptors then keep their full sizes.
 */
#include "graphics/kernels/image_area.h"

#include <algorithm>
#include <initializer_list>

namespace kve {
namespace {

bool Narrow(std::initializer_list<ImageDescriptor*> images) {
  std::uint32_t width = UINT32_MAX;
  std::uint32_t height = UINT32_MAX;
  for (const ImageDescriptor* image : images) {
    if (image->pixels == nullptr) return false;
    width = std::min(width, image->width);
    height = std::min(height, image->height);
  }
  if (width == 0 || height == 0) return false;
  // Written back after every image has passed the checks, so a failure leaves no descriptor half
  // narrowed.
  for (ImageDescriptor* image : images) {
    image->width = width;
    image->height = height;
  }
  return true;
}

}  // namespace

bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b) { return Narrow({a, b}); }

bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b, ImageDescriptor* c) {
  return Narrow({a, b, c});
}

PixelRect MovedRect(const PixelRect& rect, std::int64_t dx, std::int64_t dy) {
  const auto move = [](std::int32_t edge, std::int64_t by) {
    // Clamping one short of each limit lets later code take edge - 1 or edge + 1 without overflow.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        edge + by, INT32_MIN + std::int64_t{1}, INT32_MAX - std::int64_t{1}));
  };
  return {move(rect.left, dx), move(rect.top, dy), move(rect.right, dx), move(rect.bottom, dy)};
}

// Edges are inclusive. For a 10 x 10 image and rect {2, 3, 5, 6}, the strips are rows 0-2, rows
// 7-9, then columns 0-1 and 6-9 of rows 3-6, so no pixel is cleared twice.
void ClearOutsideRect(const ImageDescriptor& image, const PixelRect& rect) {
  const std::int32_t right = static_cast<std::int32_t>(image.width) - 1;
  const std::int32_t bottom = static_cast<std::int32_t>(image.height) - 1;
  // ClearRect clears the whole image for a rect that misses it, so empty strips are skipped.
  const PixelRect strips[] = {{0, 0, right, rect.top - 1},
                              {0, rect.bottom + 1, right, bottom},
                              {0, rect.top, rect.left - 1, rect.bottom},
                              {rect.right + 1, rect.top, right, rect.bottom}};
  for (const PixelRect& strip : strips) {
    if (strip.left <= strip.right && strip.top <= strip.bottom) ClearRect(image, &strip);
  }
}

}  // namespace kve
