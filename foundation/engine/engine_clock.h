// The engine clock: one 64-bit millisecond clock that all engine timing reads. It widens the
// 32-bit system tick, leaves out every stall longer than the gap limit (a debugger break, a
// dragged window, a suspended machine) so that timed effects do not jump, and can be frozen while
// the main window is inactive or a modal dialog is open. Any thread may read it.
#pragma once

#include <cstdint>
#include <functional>

namespace kve {

inline constexpr std::uint32_t kDefaultClockGapLimit = 500;

// Engine milliseconds: 0 at the first reading, advancing by at most the gap limit between two
// readings, standing still while frozen.
std::uint64_t GetMilliseconds();
std::uint64_t GetMillisecondsAlias();

// Freezes the clock when the pause-when-inactive option or force is set; 1 when it froze now.
// Nothing happens while the main window is minimised or a pause is already in effect.
std::uint32_t PauseClock(bool force);
// Thaws a paused clock (the paused span is left out); 1 when a frozen clock was thawed.
std::uint32_t ResumeClock();

// 1, or 0 (limit unchanged) outside 50..60000.
std::uint32_t SetClockGapLimit(std::uint32_t ms);
// Returns the old flag.
std::uint32_t SetPauseClockWhenInactive(std::uint32_t flag);
std::uint32_t GetPauseClockWhenInactive();

// Whether the main window is restored (not minimised). The main window installs its flag; without
// a source the window counts as restored.
void SetMainWindowRestoredSource(std::function<bool()> source);

// A high-resolution counter and its frequency (ticks per second), and the counter in nanoseconds.
std::uint64_t GetPerformanceCounter();
std::uint64_t GetPerformanceFrequency();
std::uint64_t GetPerformanceNanoseconds();

// Back to the state before the first reading (tests that drive the tick).
void ResetEngineClockForTesting();

}  // namespace kve
