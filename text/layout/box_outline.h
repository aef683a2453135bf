// The outline that the outline shadow style draws around a prepared 32-bit image: every pixel
// takes the shadow colour and, as alpha, the sum of the image's alpha over the box of
// (2 rx + 1) by (2 ry + 1) pixels around it, at most 255.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve::layout {

// Writes every pixel of the 32-bit target, the source (32-bit) placed at (rx, ry). Radii below
// 0 count as 0; other formats draw nothing.
void DrawBoxOutline(const ImageDescriptor& target, const ImageDescriptor& source,
                    std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour);

}  // namespace kve::layout
