// The perspective scale of a depth seen from a viewing distance, 16.16: how much a point at
// logical depth z is enlarged or reduced on the screen. Display objects with a logical position
// and the bitmap projection of logical points share it.
#pragma once

#include <cstdint>

namespace kve {

// 1.0 (0x10000) when z or the distance is 0; in front (z >= 0) distance / (distance + z), that
// is (distance << 32) / ((distance << 16) + z); behind ((distance << 16) - z) / distance. Signed
// 64-bit divisions, truncated, and the quotient kept to 32 bits. A negative distance that cancels
// the depth gives 1.0.
void CalcPerspectiveScale(std::int32_t* scale, std::int32_t z, std::int32_t distance);

}  // namespace kve
