// The scheduler: one pass over the VM threads per frame, giving every thread its turn of up to
// 0x400000 instructions, polling the procedures threads wait on, deleting ended threads and
// turning fatal script errors into a quit or, in continue-after-error mode, a deleted thread.
#pragma once

#include <cstdint>

namespace kve {

class CThread;

inline constexpr std::uint32_t kTimeSlice = 0x400000;

// What a pass asks of the main loop.
inline constexpr std::uint32_t kPassNormal = 0;
inline constexpr std::uint32_t kPassQuit = 1;
inline constexpr std::uint32_t kPassRestart = 2;

std::uint32_t RunVmThreads(CThread& head);

}  // namespace kve
