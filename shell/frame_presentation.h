// Showing the scene once per frame: redraw requests from any thread, the frame-rate pacing that
// skips missed frames, dirty-region or whole-screen presentation, the waits of a lost device, and
// the screen mode (size, window or full screen) with its deferred re-application and the
// display-style toggle.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/display_device.h"

namespace kve {

inline constexpr std::uint32_t kScriptEventScreenMode = 1;

// Main-loop step: -1 nothing shown, 1 waiting for a lost device, else the present's wait count.
std::int32_t PresentFrame();

void PostRedrawRequest(std::uint32_t flags);
void RequestFullRedraw();
void RequestRedraw();
// A rectangle of the screen (engine coordinates, inclusive) to present again with the next
// frame although the scene did not change there (what is drawn over the frame changed), and a
// redraw request.
void MarkScreenRectDirty(const InclusiveRect& rect);

std::uint32_t SetFrameRate(std::uint32_t frames_per_second);
std::uint32_t GetFrameInterval();
std::uint32_t GetNextDueTime();
std::uint32_t GetFrameCount();
// The next due time after a frame shown at `now` that was due at `due`.
std::uint32_t AdvanceDueTime(std::uint32_t due, std::uint32_t now, std::uint32_t interval);

void SetScreenUpdate(std::uint32_t on);
void SetMainLoopPresent(std::uint32_t on);
void SetForcedPresent(std::uint32_t on);
// Screen update and main-loop presentation both on.
bool IsScreenPresentationOn();

// Draws the frame (the rectangles given, or all of it), the text entry box over it, presents,
// then paints the child windows again.
std::uint32_t RenderFrame(std::uint32_t count, const InclusiveRect* rects, int dx, int dy);

std::uint32_t SetScreenMode(std::uint32_t index, std::uint32_t pixel_mode, std::uint32_t full,
                            const int* position, std::uint32_t recreate);

std::uint32_t SetDisplayStyleChangeKeys(std::uint32_t on, const std::uint8_t* keys);
bool IsDisplayStyleChangeKey(std::uint32_t key);
void RequestDisplayStyleToggle();
void ScheduleScreenModeReapply(bool recreate);
void UpdateScreenModeState();

void SetResizableWindowStyle(std::uint32_t on);
std::uint32_t GetWindowStyle();
std::uint32_t IsDisplayAspectDifferent();

// Draws a bitmap over the shown frame at a screen position: 1 without a main window, 2 when the
// bitmap does not exist, 0 after drawing.
std::uint32_t DrawBitmapToWindow(int x, int y, std::int32_t bitmap);
// Main-loop restart: no display objects and no bitmaps are left.
void ResetScreenObjects();

// Puts every setting back as at start (tests and the engine's restart).
void ResetFramePresentation();

}  // namespace kve
