// The bodies of the bitmap instructions that run an effect from one numbered bitmap into
// another: the colour filters, the zoom splat, the gradation blur, the displacement through
// vector maps and the tone curves. Main thread; the effects split themselves into row bands.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/filters/tone_curve.h"

namespace kve {

inline constexpr std::uint32_t kNoSecondMap = 0xFFFFFFFF;

// FilterImage (band-parallel): 0; 1 destination missing; 2 source missing; 6 the filter refused.
std::uint32_t FilterBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t type,
                           std::uint32_t colour, std::uint32_t level);
// ZoomSplatImage: 0; 1; 2; 4 a shrink value above 0x10000; 5 level above 256.
std::uint32_t ZoomSplatBitmap(std::uint32_t destination, std::uint32_t source,
                              std::uint32_t shrink_x, std::uint32_t shrink_y, std::uint32_t level);
// GradationBlur: 0; 1; 2; its 15 (formats or sizes differ) -> 3, 14 (type) -> 4, 3 (level) -> 5,
// any other (no room for the temporary image) -> 6.
std::uint32_t GradationBlurBitmap(std::uint32_t destination, std::uint32_t source,
                                  std::uint32_t type, std::uint32_t level);
// DisplaceThroughVectorMaps with the first map, and the second unless its number is
// kNoSecondMap: 0; 1; 2; 4 first map missing; 6 second map missing; its 1 -> 3, 3 -> 8, 12 -> 5,
// 13 -> 7.
std::uint32_t DisplaceBitmapByVectorMaps(std::uint32_t destination, std::uint32_t source,
                                         std::uint32_t first_map, std::uint32_t second_map,
                                         std::uint32_t level, bool interpolate);
// Makes the destination like the source and blends the source through the tone curve into it
// (ApplyToneCurve): 0; 0x80000009 the destination is the source or cannot be made; 0x8000000A
// source missing; 0x80000013 op refused; 0x80000014 level above 256; 0x80000011 format neither 1
// nor 2; 0x8000000F no curve of the id; 0x80000015 mono level above 256; 0xFFFFFFFF otherwise.
ResultCode ApplyToneCurveEffect(std::uint32_t destination, std::uint32_t source,
                                std::uint32_t mono_colour, std::uint32_t mono_level,
                                std::uint32_t curve_id, std::uint32_t overlay_colour,
                                std::uint32_t op, std::uint32_t level);
// With via-points (red, green, blue) builds the curve of the id: 0, or 22 (a plain value) when a
// via-point is invalid. Without (null) deletes it: 0, or 0x8000000F when no curve has the id.
ResultCode SetToneCurve(std::uint32_t curve_id, const ToneCurvePoint* via_points);

}  // namespace kve
