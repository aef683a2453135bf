// The areas the effect kernels work on: the part that two or three images share at their
// top-left corners (so that a smaller image is never read or written past its edges), rects
// moved without wrapping, and the part of an image outside a drawn rect.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// Narrows every descriptor to the smallest width and the smallest height among them. False
// (descriptors unchanged) when that area is empty or an image has no pixels.
bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b);
bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b, ImageDescriptor* c);

// The rect moved by (dx, dy), each edge clamped into the 32-bit range, so that a far-off
// position never wraps around onto an image.
PixelRect MovedRect(const PixelRect& rect, std::int64_t dx, std::int64_t dy);

// Zeroes every pixel of the image outside the rect (which lies inside the image).
void ClearOutsideRect(const ImageDescriptor& image, const PixelRect& rect);

}  // namespace kve
