// The cursor shapes the main window shows: a table of the system arrow, the program's own cursor
// and two empty slots, and the shape scripts chose. The window shows the chosen shape whenever
// the system asks it for a cursor. Main thread only.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace kve {

inline constexpr std::uint32_t kCursorShapeArrow = 0;
inline constexpr std::uint32_t kCursorShapeProgram = 1;
// Scripts may choose shapes 0..4; those without a cursor of their own show the arrow.
inline constexpr std::uint32_t kCursorShapeCount = 5;
inline constexpr std::uint32_t kProgramCursorResource = 106;

// Loads the arrow and the program's cursor and chooses the arrow. false when the arrow could not
// be made; the program's cursor failing leaves its slot empty.
bool LoadCursors();
// Chooses the shape shown from now on; false (nothing changes) above 4.
bool SetCursorShape(std::uint32_t shape);
std::uint32_t GetCursorShape();
// Makes the chosen shape's cursor the one shown, the arrow for a shape without a cursor (the main
// window's answer to kMsgSetCursor).
void ShowChosenCursor();

}  // namespace kve
