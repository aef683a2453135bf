// Generators of vector maps (format 4: per pixel an i16 x and y offset in 1/16 pixel), which the
// vector displacement reads to make lenses, waves, bends, polar unrolls, noise and stretches.
// Each fills a whole target bitmap: 0; 0x80000001 target missing; 0x80000003 target not format 4
// or of a zero side; and the row's own code. Angles are in 1/65536 degree; the trigonometry is in
// double precision, and offsets computed in it are clamped to the i16 range.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

// R = the distance from the point to the centre; per pixel at distance d from the centre,
// s = sin(d pi / 2 / (R + extra)), offset x = trunc(s (i - cx) + px - i) x 16 and offset
// y = trunc(py - cy) x 16. With R + extra = 0 every offset is 0.
ResultCode GenerateLensVectorMap(std::uint32_t target, std::int32_t point_x, std::int32_t point_y,
                                 std::int32_t centre_x, std::int32_t centre_y,
                                 std::int32_t extra_radius);
// Per row j, offset x = trunc(sin((j + phase 2) 2 pi / period 2) x amplitude 2 x 16); per column
// i, offset y likewise with the first wave. A period of 0 leaves its axis at 0.
ResultCode GenerateWaveVectorMap(std::uint32_t target, std::int32_t period_1, std::int32_t phase_1,
                                 std::int32_t amplitude_1, std::int32_t period_2,
                                 std::int32_t phase_2, std::int32_t amplitude_2);
// Inside the radius (0 < d < R), pixels are pulled toward or pushed from the centre by the bend of
// a sphere turned by the angle; elsewhere 0. 0x80000008 for a zero angle or radius.
ResultCode GenerateBendVectorMap(std::uint32_t target, std::int32_t centre_x, std::int32_t centre_y,
                                 std::int32_t angle, std::int32_t radius);
// Unrolls the image around the centre: the angle around it becomes x, the distance (seen through
// the tilt angle, with radius r0) y. Every offset 0 when cos(angle) <= 0; a pixel whose divisor
// d sin(angle) + r0 is 0 gets (0, 0).
ResultCode GeneratePolarVectorMap(std::uint32_t target, std::int32_t centre_x,
                                  std::int32_t centre_y, std::int32_t angle, std::int32_t radius);
// Per pixel, x = range - (R1 mod (2 range + 1)) and then y likewise from R2, each R a 30-bit value
// (r << 15) | r' of two draws of the calling thread's 15-bit random sequence, the one the scripts'
// random instructions use; kept to 16 bits.
ResultCode GenerateRandomVectorMap(std::uint32_t target, std::int32_t range);
// offset x = ((i x range x) << 4) / w - 16 i + 16 origin x, offset y likewise, in wrapping unsigned
// 32-bit arithmetic kept to 16 bits. 0x80000005 for a zero range.
ResultCode GenerateStretchVectorMap(std::uint32_t target, std::int32_t origin_x,
                                    std::int32_t origin_y, std::uint32_t range_x,
                                    std::uint32_t range_y);

}  // namespace kve
