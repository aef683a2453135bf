// The AVX2 build of the RGB32 frame copy, for processors that run it (decided by the caller).
#pragma once

#include <cstdint>

namespace kve {

// Copies the longest start of the row that whole steps of 32 pixels cover, each pixel's top
// byte cleared; returns the pixels copied.
int CopyRgb32Avx2(const std::uint8_t* source, std::uint8_t* destination, int columns);

}  // namespace kve
