// Cutting a rectangle into horizontal bands of about a given number of pixels each, the unit of
// work that one worker thread composes at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve {

// Bands over the rectangle's full width, top to bottom, of band_area / width rows each (at least
// one row), the last one shorter. Appends them to out when given; the number of bands (0 for an
// empty rectangle).
std::uint32_t SplitRectIntoBands(std::vector<PixelRect>* out, const PixelRect& rect,
                                 std::uint32_t band_area);

}  // namespace kve
