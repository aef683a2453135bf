// The display a window lies on and how the window covers it: the desktop mode (size and refresh
// rate) of the window's monitor, the monitor's rectangle, full screen (borderless over the
// desktop, or exclusive in the desktop's mode), the window frame and the client size.
#pragma once

#include "platform/window/window.h"

namespace kve::platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refresh_rate = 0;  // 0 when the display does not say
};

// The desktop mode of the window's monitor (the primary one for window 0). false without video.
bool GetDesktopDisplayMode(WindowId window, DisplayMode& mode);
// The rectangle of the window's monitor in desktop coordinates.
bool GetMonitorRect(WindowId window, int& x, int& y, int& width, int& height);

enum class FullScreenKind { kWindow, kBorderless, kExclusive };
bool SetWindowFullScreen(WindowId window, FullScreenKind kind);

// A frame with a caption (and a sizing border when resizable), or none.
void SetWindowFrame(WindowId window, bool framed, bool resizable);
void SetClientSize(WindowId window, int width, int height);
// The outer size minus the client size (0 x 0 when the system does not tell).
void GetFrameExtra(WindowId window, int& width, int& height);

}  // namespace kve::platform
