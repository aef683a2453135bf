// How the bodies of the bitmap instructions reach their bitmaps: a number's descriptor from the
// published graphics manager, and a destination made once every source has been checked. Bodies
// that make a destination refuse a source (or mask) of the same number before anything changes,
// since making the destination would free the source first.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/image_descriptor.h"

namespace kve {

// The status codes that the bodies of the perspective, encoding, mirror, tone, fit, halving,
// 3-D, outline and screen-mask instructions share: a missing (or refused) destination, a
// missing source, and a failure the operation has no code for.
inline constexpr ResultCode kBodyBadDestination = 0x80000009;
inline constexpr ResultCode kBodyBadSource = 0x8000000A;
inline constexpr ResultCode kBodyUnexpected = 0xFFFFFFFF;

// The bitmap's descriptor: true, or false when the number is above 16383, its slot is empty or
// no manager is published.
bool LookUpBitmap(std::uint32_t bitmap, ImageDescriptor* descriptor);

// Makes the bitmap with zeroed pixels (DCGraphicMngr::CreateBitmap) and gives its descriptor:
// false when the manager refuses (a number above 16383, a side above 2^31 - 1, a format above 7,
// no memory) or none is published.
bool MakeBitmap(std::uint32_t bitmap, std::uint64_t width, std::uint64_t height,
                std::uint32_t format, ImageDescriptor* descriptor);

}  // namespace kve
