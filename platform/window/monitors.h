// The rectangles of the displays attached to the machine, in desktop coordinates, in the order
// the system lists them.
#pragma once

#include <vector>

namespace kve::platform {

struct MonitorRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Empty when no display can be asked (no video system).
std::vector<MonitorRect> GetMonitorRectangles();

// The first display's refresh rate in hertz; 0 when the system does not report one.
int GetDesktopRefreshRate();

}  // namespace kve::platform
