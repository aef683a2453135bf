/*
 * Keeps the client size of the main window and derives the window's place and outer size from it.
 * The size, and whether it follows the screen table, sit in one shared record:
 * SetWindowClientSizeAndApply changes them, ApplyWindowClientSize hands them to the platform
 * window, and the centring and track-size functions read them. Moves are made in screen mode 0
 * only.
 */
#include "shell/window_geometry.h"

#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/screen_size_table.h"
#include "shell/shell_services.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

struct Geometry {
  int client_width = 800;
  int client_height = 600;
  bool follows_table = true;
};

Geometry geometry;

}  // namespace

void ComputeCenteredWindowPos(int& x, int& y) {
  x = y = 0;
  if (GetScreenMode() == 1) return;
  platform::WindowId window = GetMainWindow();
  int uw = 0, uh = 0, mx = 0, my = 0, mw = 0, mh = 0, fw = 0, fh = 0;
  GetDisplaySize(1, uw, uh);
  platform::GetMonitorRect(window, mx, my, mw, mh);
  platform::GetFrameExtra(window, fw, fh);
  // The frame's share above the client: all of its height but the bottom edge, which is as thick
  // as a side.
  int above_client = fh - fw / 2;
  // Across, the whole window is centred; down, the client is, with the frame's upper part then
  // taken off. With a 1920x1080 display at (0, 0), an 800x600 client and a frame extra of 16x39,
  // above_client is 31, x is 552 and y is 240 - 31 = 209.
  x = mx + (uw - geometry.client_width - fw) / 2;
  y = my + (uh - geometry.client_height) / 2 - above_client;
}

void CenterMainWindow() {
  if (GetScreenMode() != 0) return;
  int x = 0, y = 0;
  ComputeCenteredWindowPos(x, y);
  platform::MoveTopWindow(GetMainWindow(), x, y);
}

std::uint32_t MoveMainWindow(int x, int y) {
  if (GetScreenMode() != 0 || !Services().IsPositionOnMonitor(x, y)) return 0;
  platform::MoveTopWindow(GetMainWindow(), x, y);
  return 1;
}

void GetMainWindowTrackSize(int& width, int& height) {
  if (GetScreenMode() == 1) {
    GetDisplaySize(1, width, height);
    return;
  }
  int fw = 0, fh = 0;
  platform::GetFrameExtra(GetMainWindow(), fw, fh);
  width = geometry.client_width + fw;
  height = geometry.client_height + fh;
}

void SetWindowClientSizeAndApply(int width, int height, const int* position) {
  if (width == 0 || height == 0) {
    geometry.follows_table = true;
    geometry.client_width = GetScreenWidth();
    geometry.client_height = GetScreenHeight();
  } else {
    geometry.follows_table = false;
    geometry.client_width = width;
    geometry.client_height = height;
  }
  // In other modes the size is only stored here.
  if (GetScreenMode() == 0)
    SetScreenMode(GetScreenSizeIndexSetting(), GetPixelModeSetting(), 0, position, 0);
}

void GetWindowClientSize(int& width, int& height) {
  width = geometry.client_width;
  height = geometry.client_height;
}

void ApplyWindowClientSize(int table_width, int table_height) {
  // A size set by a script wins: the table's size is then ignored.
  if (geometry.follows_table) {
    geometry.client_width = table_width;
    geometry.client_height = table_height;
  }
  platform::SetClientSize(GetMainWindow(), geometry.client_width, geometry.client_height);
}

void ResetWindowGeometry() { geometry = Geometry{}; }

}  // namespace kve
