// The bodies of the bitmap instructions that resize or reflect numbered bitmaps: the stretch of a
// source range into a destination rectangle, the stretched copy, the centred true-colour stretch,
// the fit that keeps the aspect ratio, the half-size copy and the mirror. Main thread.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/image_descriptor.h"

namespace kve {

inline constexpr std::uint32_t kMirrorHorizontal = 0;
inline constexpr std::uint32_t kMirrorVertical = 1;

// Stretches the source range (sx, sy, sw, sh) onto the destination rectangle (dx, dy, dw, dh),
// clipped to the destination, by the scales trunc(dw x 65540.0 / sw) and trunc(dh x 65540.0 / sh)
// (StretchImageRange, the range centred in the clipped area): 0 (also when the rectangle misses
// the destination); 1; 2; 5 dw or dh below 2; 6 sw or sh below 2 (or a range too large to hold in
// 16.16); 7 zero scale; 8 formats differ.
std::uint32_t StretchBitmapRange(std::uint32_t destination, std::int32_t dx, std::int32_t dy,
                                 std::int32_t dw, std::int32_t dh, std::uint32_t source,
                                 std::int32_t sx, std::int32_t sy, std::int32_t sw,
                                 std::int32_t sh);
// Makes the destination (width x rate x) >> 16 by (height x rate y) >> 16 in the source's format
// (rates 16.16) and stretches the source into it (StretchTrueColor): 0; 2 source missing; 3
// source neither 24-bit nor 32-bit; 4 a zero side; 1 the destination could not be made (the
// source itself, more than 0x4000000 pixels, no memory).
std::uint32_t CreateStretchedBitmap(std::uint32_t destination, std::uint32_t source,
                                    std::uint32_t rate_x, std::uint32_t rate_y, bool interpolate);
// The source scaled by the rates and centred in the destination: filtered (StretchCentredFiltered)
// or the nearest sample (StretchCentredPoint).
void StretchTrueColor(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t rate_x, std::uint32_t rate_y, bool interpolate);
// Clears the destination and draws the source into it as large as it fits with its aspect ratio
// kept, centred, through the bicubic resampler: 0; 0x80000009 destination missing; 0x8000000A
// source missing. An empty source or destination is only cleared.
ResultCode FitBitmapKeepingAspect(std::uint32_t destination, std::uint32_t source);
// Makes the destination ((width + 1) / 2, (height + 1) / 2) in the source's format and halves the
// source into it: 0; 0x80000009 the destination is the source or cannot be made; 0x8000000A source
// missing; 0x80000006 source width or height below 2.
ResultCode CreateHalfSizeBitmap(std::uint32_t destination, std::uint32_t source);
// Makes the destination like the source and copies the source reflected left to right
// (kMirrorHorizontal) or top to bottom (kMirrorVertical): 0; 0x80000009 the destination is the
// source or cannot be made; 0x8000000A source missing; 0x80000016 another direction (the
// destination is made, and stays zero).
ResultCode MirrorBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t direction);

}  // namespace kve
