// The synchronous-load window of the bitmap file instruction: whether a bitmap load happens at
// once or through a loading procedure. With a hold time, the first load arms a window of that
// many engine-clock milliseconds in which every load happens at once; the first load after it
// goes through a procedure, and the next arms a new window. While skipping, loads always
// happen at once. Main thread only.
#pragma once

#include <cstdint>

namespace kve {

// Sets the hold time (0: no window, loads follow the skip state) and disarms the window.
void SetLoadHoldTime(std::uint32_t milliseconds);
// 1: load at once; 0: load through a procedure.
std::uint32_t ShouldLoadBitmapNow();

}  // namespace kve
