// The engine screen's size: a table of 16 sizes, of which the screen-size index (kept with the
// start-up settings) selects the current one.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kScreenSizeTableSize = 16;

// 0, 1 for an index of 16 or more, 2 for a zero width or height (nothing changes then).
ResultCode SetScreenSizeTableEntry(std::uint32_t index, std::uint32_t width, std::uint32_t height);
void GetScreenSizeTableEntry(std::uint32_t index, int& width, int& height);
void ResetScreenSizeTable();
// The entry of the current index.
int GetScreenWidth();
int GetScreenHeight();

}  // namespace kve
