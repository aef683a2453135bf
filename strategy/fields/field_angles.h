// The angles of the vectors between map cells. Short vectors (both components within -10..10)
// are read from a process-wide table, built when the evaluation services start and freed when
// they stop; without it, and for longer vectors, the angle is computed. Both give the same value.
#pragma once

#include <cstdint>

namespace kve {

void BuildAngleCache();
void FreeAngleCache();
bool HasAngleCache();
// VectorAngleFixed of (x, y): 16.16 degrees, counter-clockwise from the x axis with y up. A
// vector too long for 32-bit components is halved until it fits, which keeps its direction.
std::uint32_t CellVectorAngle(std::int64_t x, std::int64_t y);

}  // namespace kve
