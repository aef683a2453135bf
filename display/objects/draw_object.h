// Drawing one display object into a part of a target: the placed view (an image descriptor and
// the screen rectangle it shows) and DrawObjectInto, which the compositors call for every object
// and every band or dirty rectangle. It cuts the object's screen rectangle to the target and the
// clip rectangle, narrows the target's descriptor to what is left and has the object render that
// part, inside a bitmap read scope: a bitmap a movie is playing into is not written meanwhile.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

class CDspObj;

// An image descriptor and the screen rectangle its top-left pixel and size cover.
struct PlacedView {
  ImageDescriptor descriptor;
  PixelRect rect;
};

// Draws the object's part within the target (or the band, when given) and the clip rectangle.
// 1 when the object is not drawable, 0 when nothing of it lies there, else 1 when all of what lies
// within the target lies within the clip rectangle and 0 when the clip rectangle cut it.
std::uint32_t DrawObjectInto(const CDspObj& object, const PlacedView& target, const PixelRect& clip,
                             std::uint32_t depth_key, const PlacedView* band);

}  // namespace kve
