// Generators of vector-and-distance maps (format 6: per pixel an x and a y component, 32767 being
// one full unit, and a distance value), which the distance displacement reads to make vibrations
// and ripples. Each fills a whole target bitmap: 0; 0x80000001 target missing; 0x80000003 target
// not format 6 or of a zero side; and the row's own code.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

// Every pixel (i, j) gets X = 32767 for types 0 and 2, Y = 32767 for types 1 and 3 (the other
// component 0), and the distance 4 j for types 0 and 3, 4 i for types 1 and 2, kept to 16 bits.
// 0x8000000A for a type of 4 or more.
ResultCode GenerateVibrationMap(std::uint32_t target, std::uint32_t type);
// With dx = i - cx, dy = j - cy and d their length: the unit direction (trunc(32767 dx / d),
// trunc(32767 dy / d)) for type 0, swapped for type 1, (0, 0) at the centre; the distance
// trunc(4 d) modulo 4 x period (no modulus for period 0), kept to 16 bits. 0x80000009 for a type
// of 2 or more.
ResultCode GenerateRippleDistanceMap(std::uint32_t target, std::uint32_t type,
                                     std::int32_t centre_x, std::int32_t centre_y,
                                     std::int32_t period);

}  // namespace kve
