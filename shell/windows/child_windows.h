// Child windows: up to eight pop-up windows beside the main window that scripts open for tool
// panels, logs or debug output. Each shows a 32-bit picture of its own (format 1, cleared at
// creation) unscaled, into which scripts draw bitmaps and text, with optional scroll bars whose
// ranges and positions scripts set and read; Ctrl+C copies a text of the script's to the
// clipboard, and every other key goes on to the main window. The user cannot close one: it goes
// when the script deletes it.
//
// A child window's handle is 0xF8000000 + its slot (0..7). Every function takes the handle
// first; a handle that names no open child window gives -1 (the functions that return an ok
// flag give 0 instead, and 1 on success). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/engine/result_code.h"
#include "platform/window/window.h"

namespace kve {

class EngineObjects;

inline constexpr std::uint32_t kChildWindowBase = 0xF8000000;
inline constexpr std::size_t kChildWindowSlotCount = 8;
inline constexpr ResultCode kChildWindowBadHandle = 0xFFFFFFFF;

// Style flags.
inline constexpr std::uint32_t kChildHorizontalBar = 1;
inline constexpr std::uint32_t kChildVerticalBar = 2;

// The picture a child window shows: 32-bit pixels, rows of pitch bytes, top row first.
struct ChildWindowSurface {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
};

// How text is drawn into a child window, beside the font's face number and size.
struct ChildWindowTextStyle {
  std::uint32_t colour = 0xFFFFFFFF;
  std::int32_t width_rate = 100;
  std::uint32_t bold = 0;
  bool proportional = false;
  bool wrap = false;
  std::int32_t line_spacing = 0;
};

// What drawing into child windows needs of the graphics core, which installs it. Results are
// the child window functions' own codes. Without an owner no bitmap exists and no font can be
// made.
class ChildWindowGraphics {
 public:
  virtual ~ChildWindowGraphics() = default;
  // Composes the bitmap at (x, y) with the operation and level.
  virtual ResultCode DrawBitmap(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                                std::int32_t bitmap, std::uint32_t mode, std::uint32_t level);
  // Copies the bitmap's rectangle to (x, y); `copied` receives the surface rectangle it changed
  // ({left, top, right, bottom}, right and bottom exclusive).
  virtual ResultCode CopyBitmap(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                                std::int32_t bitmap, std::int32_t source_x, std::int32_t source_y,
                                std::int32_t width, std::int32_t height,
                                std::array<int, 4>& copied);
  // extent receives the width drawn.
  virtual ResultCode DrawText(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                              const char* text, const std::string& face, std::int32_t size,
                              const ChildWindowTextStyle& style, std::int32_t& extent);
};
// Null restores the default.
void SetChildWindowGraphics(ChildWindowGraphics* graphics);

// The table of the eight slots (an engine-wide object).
struct ChildWindowTable;
void RegisterChildWindowTable(EngineObjects& objects);

// Start-up: the table cleared and ready. Shutdown: every window closed, the table not ready.
void ClearChildWindowTable();
void CloseAllChildWindows();

ResultCode CreateChildWindow(std::uint32_t* handle, const char* title, std::int32_t x,
                             std::int32_t y, std::int32_t width, std::int32_t height,
                             std::uint32_t style);
std::uint32_t DeleteChildWindow(std::uint32_t handle);
std::uint32_t ShowChildWindow(std::uint32_t handle, std::uint32_t show);
std::uint32_t MoveChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y);
std::uint32_t GetChildWindowPos(std::uint32_t handle, std::int32_t* point);
// Null: the main window's title.
std::uint32_t SetChildWindowTitle(std::uint32_t handle, const char* text);
ResultCode SetChildWindowCopyText(std::uint32_t handle, const char* text);
std::uint32_t ClearChildWindow(std::uint32_t handle, std::uint32_t colour);
ResultCode DrawBitmapToChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y,
                                   std::int32_t bitmap, std::uint32_t mode, std::uint32_t level);
ResultCode CopyBitmapToChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y,
                                   std::int32_t bitmap, std::int32_t source_x,
                                   std::int32_t source_y, std::int32_t width, std::int32_t height);
// extent (when given) receives the width drawn.
ResultCode DrawChildWindowText(std::uint32_t handle, std::int32_t x, std::int32_t y,
                               const char* text, std::int32_t font, std::int32_t size,
                               const ChildWindowTextStyle& style, std::int32_t* extent = nullptr);
// Numbers: 0 horizontal count, 1 vertical count, 2 horizontal position, 3 vertical position;
// setting also 5, the wheel step.
ResultCode GetChildWindowParam(std::uint32_t handle, std::uint32_t* value, std::uint32_t number);
ResultCode SetChildWindowParam(std::uint32_t handle, std::uint32_t number, std::uint32_t value);
// After every presented frame: every shown child window painted again.
void RedrawChildWindows();

// The window of a child window (0 for a handle that names none).
platform::WindowId GetChildWindowWindow(std::uint32_t handle);
// Its picture, read from the module's copy (tests).
bool ReadChildWindowSurface(std::uint32_t handle, std::vector<std::uint8_t>& pixels, int& width,
                            int& height);

}  // namespace kve
