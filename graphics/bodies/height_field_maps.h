// Vector maps (format 4) made from the slopes of a height field (format 5, one u32 per pixel):
// a scratch field of one pixel more each way is filled with a bump or a ring of waves, then each
// map pixel gets the difference of squares toward its right and lower neighbours. The generators
// answer 0; 0x80000001 target missing; 0x80000003 target not format 4 or of a zero side;
// 0xFFFFFFFF when the scratch field cannot be allocated; and the row's own code.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/image_descriptor.h"

namespace kve {

inline constexpr ResultCode kHeightFieldUnfit = 0x80000004;

// A dome of height 4194304 (2^22) falling along a sine to 0 at the radius, around the centre,
// taken with the scale 0x40000000 / curvature (unsigned). 0x80000008 for a zero curvature or
// radius.
ResultCode GenerateCurvatureVectorMap(std::uint32_t target, std::int32_t centre_x,
                                      std::int32_t centre_y, std::uint32_t curvature,
                                      std::int32_t radius);
// Rings of height trunc((1 - cos((d - radius offset) 2 pi / period)) x amplitude) around the
// centre, taken with the scale 0x10000. 0x80000006 for a zero period.
ResultCode GenerateRippleVectorMap(std::uint32_t target, std::int32_t centre_x,
                                   std::int32_t centre_y, std::int32_t period,
                                   std::int32_t radius_offset, std::int32_t amplitude);
// For each map pixel, with a = H(i, j), b = H(i + 1, j), c = H(i, j + 1) and q = 2 max(scale, 1):
// offset x = 0 when a = b, else min((max(a, b)^2 - min(a, b)^2) / q, 32767), positive when a < b;
// offset y likewise from a and c. 0, or 0x80000004 when the field is not format 5 of one pixel
// more than the map each way.
ResultCode HeightFieldToVectorMap(const ImageDescriptor& map, const ImageDescriptor& field,
                                  std::uint32_t scale);

}  // namespace kve
