// Looking up the bitmaps that display objects draw from: the object keeps the bitmap's number
// and the generation stamp it had when it was set, and draws only while the slot still holds
// that picture.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// A bitmap that exists in the published table, with its stamp, whatever its size.
bool FindStampedBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp);
// The bitmap's descriptor when it still holds the picture of that stamp.
bool FindCurrentBitmap(std::int32_t bitmap, std::uint32_t stamp, ImageDescriptor* image);
// The current 8-bit mask narrowed to the part drawn; false when the slot holds another picture,
// or one re-made under the same stamp that is not 8-bit or does not cover the part.
bool FindCurrentMask(std::int32_t bitmap, std::uint32_t stamp, const PixelRect& part,
                     ImageDescriptor* mask);

}  // namespace kve
