// The main window's size and place as the screen mode sets them: the client size used in window
// mode (following the screen table unless a script set one), the frame around it, centring on the
// window's monitor and the largest size the window may be dragged to.
#pragma once

#include <cstdint>

namespace kve {

void ComputeCenteredWindowPos(int& x, int& y);
// Window mode only.
void CenterMainWindow();
// 1 when the main window moved to (x, y): in window mode onto a position on a monitor; else 0.
std::uint32_t MoveMainWindow(int x, int y);
void GetMainWindowTrackSize(int& width, int& height);

// 0 for either side: the screen table's size, which the client then follows again.
void SetWindowClientSizeAndApply(int width, int height, const int* position);
void GetWindowClientSize(int& width, int& height);
// The client size for window mode: the table's size while following it.
void ApplyWindowClientSize(int table_width, int table_height);
void ResetWindowGeometry();

}  // namespace kve
