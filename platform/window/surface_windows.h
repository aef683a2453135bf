// Surface windows: top-level windows that show a picture of the engine's unscaled (32-bit BGRX
// rows, top row first), with optional scroll bars that this module draws beside the picture. The
// module keeps a copy of the last picture and shows it again whenever the window needs it.
//
// A scroll bar only reports what the user does with it, as kMsgHScroll or kMsgVScroll for the
// window with wParam = (position << 16) | code: an arrow gives a line up or down, the track
// beside the thumb a page (both repeat while the button is held), dragging the thumb gives the
// position it is dragged to, and letting go ends the scroll. The engine answers by setting the
// bar's position. Keys, the wheel and the close box arrive as the usual window messages for the
// window. Main thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/presentation/presenter.h"
#include "platform/window/window.h"

namespace kve::platform {

enum ScrollCode : std::uint32_t {
  kScrollLineUp = 0,  // also left
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,  // the thumb let go at the position
  kScrollThumbTrack = 5,     // the thumb dragged to the position
  kScrollEnd = 8,
};

enum class ScrollAxis { kHorizontal, kVertical };

// A bar's range, the size of its page (the thumb's share of the range) and the thumb's place.
// A bar that is not enabled shows no thumb and reports nothing.
struct ScrollBar {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
  bool enabled = false;
};

inline constexpr int kScrollBarThickness = 16;

// Makes a hidden window whose client area holds a picture of width x height and the bars asked
// for. 0 when it cannot be made.
WindowId CreateSurfaceWindow(std::string_view title, int x, int y, int width, int height,
                             bool horizontal_bar, bool vertical_bar);
void DestroySurfaceWindow(WindowId window);
bool IsSurfaceWindow(WindowId window);

void SetScrollBar(WindowId window, ScrollAxis axis, const ScrollBar& bar);
ScrollBar GetScrollBar(WindowId window, ScrollAxis axis);

// Shows the picture: the part inside `changed` (all of it for null) is copied and the window
// repainted.
void PresentSurface(WindowId window, const std::uint8_t* pixels, int pitch, int width, int height,
                    const PixelBox* changed);
// Paints the window again from its copy.
void RepaintSurfaceWindow(WindowId window);
// The last painted client area as BGRX rows of width * 4 bytes (tests).
bool ReadSurfaceWindow(WindowId window, std::vector<std::uint8_t>& pixels, int& width, int& height);

}  // namespace kve::platform
