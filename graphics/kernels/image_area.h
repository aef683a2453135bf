// The area that two or three images share at their top-left corners, which is what the effect
// kernels work on: a smaller image is never read or written past its edges.
#pragma once

#include "graphics/image_descriptor.h"

namespace kve {

// Narrows every descriptor to the smallest width and the smallest height among them. False
// (descriptors unchanged) when that area is empty or an image has no pixels.
bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b);
bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b, ImageDescriptor* c);

}  // namespace kve
