/*
 * Gives scripts a fixed table of extra windows, each with its own pixel picture, optional scroll
 * bars and a text to copy. Calls name a window by handle, which Find turns into a slot; drawing
 * goes through the installed graphics object into the record's pixels and is then presented to the
 * window. Window messages come back through Procedure, which scrolls, copies, closes or passes
 * keys on to the main window. ClearChildWindowTable must run before the first window can be
 * created, and CloseAllChildWindows shuts creation off again.
 */
#include "shell/windows/child_windows.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/engine/engine_objects.h"
#include "interpreter/services/service_hooks.h"
#include "platform/window/clipboard.h"
#include "platform/window/key_state.h"
#include "platform/window/surface_windows.h"
#include "shell/dialogs/dialog_text.h"
#include "shell/display_device.h"
#include "shell/main_window.h"
#include "shell/presentation_services.h"
#include "shell/startup_state.h"

namespace kve {

// One slot of the table. The index in counts and positions is the direction used throughout: 0
// horizontal, 1 vertical.
struct ChildWindowRecord {
  platform::WindowId window = 0;  // 0: the slot is free
  std::uint32_t shown = 0;
  // Set by DeleteChildWindow alone; until then Procedure ignores a close message, so the user
  // cannot close the window.
  std::uint32_t close_allowed = 0;
  // Rows of width * 4 bytes without padding, 4 bytes a pixel.
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  // No value leaves the clipboard alone on Ctrl+C, while an empty text is still copied.
  std::optional<std::string> copy_text;
  std::uint32_t style = 0;
  std::uint32_t counts[2] = {0, 0};  // horizontal, vertical
  std::uint32_t positions[2] = {0, 0};
  // Must not be 0, because OnWheel divides by it.
  std::uint32_t wheel_step = 1;
};

struct ChildWindowTable {
  std::array<ChildWindowRecord, kChildWindowSlotCount> slots;
  // While false, CreateChildWindow answers kNoFreeSlot even if every slot is free.
  bool ready = false;
};

namespace {

constexpr ResultCode kSizeRefused = 0x80000001;
constexpr ResultCode kNoFreeSlot = 0x80000002;
constexpr ResultCode kNoBitmap = 0x80000003;
constexpr ResultCode kBadSize = 0x80000008;
constexpr ResultCode kNoFont = 0x80000009;
constexpr ResultCode kBadNumber = 0x8000000C;
constexpr ResultCode kBadValue = 0x8000000D;
constexpr ResultCode kBadSource = 0x8000000E;
constexpr int kMinimumSide = 32;
constexpr int kMaximumSide = 2048;
constexpr std::uint32_t kControlKey = 0x11;
constexpr std::uint32_t kCopyKey = 'C';

ChildWindowGraphics default_graphics;
ChildWindowGraphics* graphics = &default_graphics;

ChildWindowTable* Table() {
  return EngineObjects::Instance().Get<ChildWindowTable>(EngineObject::kChildWindowSlots);
}

// Null for a handle outside the table and for a free slot, so callers need no further check of the
// window. The subtraction is unsigned and wraps for a handle below the base, which is why the
// handle itself is compared as well.
ChildWindowRecord* Find(std::uint32_t handle) {
  ChildWindowTable* table = Table();
  const std::uint32_t slot = handle - kChildWindowBase;
  if (table == nullptr || handle < kChildWindowBase || slot >= kChildWindowSlotCount) {
    return nullptr;
  }
  ChildWindowRecord& r = table->slots[slot];
  return r.window != 0 ? &r : nullptr;
}

// The surface only borrows the record's pixels: it must not be kept past the drawing call, since
// Destroy releases them.
ChildWindowSurface Surface(ChildWindowRecord& r) {
  return {r.pixels.data(), r.width * 4, r.width, r.height};
}

void Repaint(ChildWindowRecord& r, const platform::PixelBox* changed) {
  platform::PresentSurface(r.window, r.pixels.data(), r.width * 4, r.width, r.height, changed);
}

platform::ScrollAxis Axis(int direction) {
  return direction == 0 ? platform::ScrollAxis::kHorizontal : platform::ScrollAxis::kVertical;
}

bool HasBar(const ChildWindowRecord& r, int direction) {
  return (r.style & (direction == 0 ? kChildHorizontalBar : kChildVerticalBar)) != 0;
}

// Takes a 64-bit position so that a step above the top arrives as a negative number and is clamped
// to 0 instead of wrapping to a huge value. The bar is read first and written back with only its
// position changed, which keeps its range and page.
void StorePosition(ChildWindowRecord& r, int direction, std::int64_t position) {
  const auto clamped =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(position, 0, r.counts[direction]));
  r.positions[direction] = clamped;
  platform::ScrollBar bar = platform::GetScrollBar(r.window, Axis(direction));
  bar.position = static_cast<int>(clamped);
  platform::SetScrollBar(r.window, Axis(direction), bar);
}

// The window goes: its picture and copy text with it, the slot free again.
void Destroy(ChildWindowRecord& r) {
  // The procedure is detached before the window is destroyed, so that messages sent during
  // destruction do not reach a record that is going away. Resetting the record comes last because
  // it clears the window id that marks the slot as taken.
  const platform::WindowId window = r.window;
  SetWindowProcedure(window, nullptr);
  platform::DestroySurfaceWindow(window);
  r = ChildWindowRecord{};
}

std::int64_t OnScroll(ChildWindowRecord& r, int direction, const platform::WindowMessage& m) {
  const auto code = static_cast<std::uint32_t>(m.wparam & 0xFFFF);
  // The thumb position comes in the upper 16 bits of wparam. SetChildWindowParam also limits a
  // count to 16 bits, so the thumb can reach every position.
  const auto tracked = static_cast<std::int64_t>((m.wparam >> 16) & 0xFFFF);
  const std::int64_t page = platform::GetScrollBar(r.window, Axis(direction)).page;
  std::int64_t position = r.positions[direction];
  switch (code) {
    case platform::kScrollLineUp:
      position -= 1;
      break;
    case platform::kScrollLineDown:
      position += 1;
      break;
    case platform::kScrollPageUp:
      position -= page;
      break;
    case platform::kScrollPageDown:
      position += page;
      break;
    case platform::kScrollThumbPosition:
    case platform::kScrollThumbTrack:
      position = tracked;
      break;
    default:
      return 0;
  }
  // The highest position is the count for both bars (for the vertical one, max - page + 1).
  StorePosition(r, direction, position);
  return 0;
}

std::int64_t OnWheel(ChildWindowRecord& r, const platform::WindowMessage& m) {
  if (!HasBar(r, 1)) return 0;
  // The turn is the signed upper word. Only its sign counts: each message moves by one wheel_step,
  // however large the turn.
  const auto delta = static_cast<std::int16_t>((m.wparam >> 16) & 0xFFFF);
  if (delta == 0) return 0;
  const std::int64_t step = r.wheel_step;
  // Towards the user (a negative turn) scrolls down.
  std::int64_t position = r.positions[1] + (delta < 0 ? step : -step);
  // Rounds down to a multiple of the step, also below zero. With a step of 3, turning down from 7
  // gives 10 and then 9; turning up from 7 gives 4 and then 3. From 2 upwards, -1 becomes -3,
  // which StorePosition clamps to 0.
  position = (position >= 0 ? position / step : (position - step + 1) / step) * step;
  StorePosition(r, 1, position);
  return 0;
}

// Works from a slot number and looks the table up for each message, so it holds no pointer to a
// table that may be gone. A message for a slot that is already free is dropped.
std::int64_t Procedure(std::size_t slot, const platform::WindowMessage& m) {
  ChildWindowTable* table = Table();
  if (table == nullptr) return 0;
  ChildWindowRecord& r = table->slots[slot];
  if (r.window == 0) return 0;
  switch (m.message) {
    case platform::kMsgHScroll:
      return OnScroll(r, 0, m);
    case platform::kMsgVScroll:
      return OnScroll(r, 1, m);
    case platform::kMsgMouseWheel:
      return OnWheel(r, m);
    case platform::kMsgClose:
      if (r.close_allowed == 0) return 0;
      // Showing the window turned dialog mode on, so closing it while shown has to turn it off.
      // This must come before Destroy, which resets the shown flag.
      if (r.shown != 0) SetDialogMode(false);
      Destroy(r);
      return 0;
    case platform::kMsgKeyDown:
      // Ctrl+C is used up here even when there is no text to copy. Any other key press, including
      // C alone, goes on to the main window, so its key handling still works while a child window
      // has the keyboard.
      if (m.wparam == kCopyKey && platform::IsVirtualKeyDown(kControlKey)) {
        if (r.copy_text) platform::SetClipboardUtf8(ToDialogText(*r.copy_text));
        return 0;
      }
      platform::PostWindowMessage(GetMainWindow(), m.message, m.wparam, m.lparam);
      return 0;
    case platform::kMsgKeyUp:
      platform::PostWindowMessage(GetMainWindow(), m.message, m.wparam, m.lparam);
      return 0;
    default:
      return 0;
  }
}

// A null title stands for the main window's current title; an empty one is kept as given.
std::string TitleText(const char* title) {
  return title != nullptr ? ToDialogText(title) : ToDialogText(GetWindowTitle());
}

}  // namespace

// The default graphics draw nothing and answer with an error code, so drawing calls fail in an
// orderly way until SetChildWindowGraphics installs an object.
ResultCode ChildWindowGraphics::DrawBitmap(const ChildWindowSurface&, std::int32_t, std::int32_t,
                                           std::int32_t, std::uint32_t, std::uint32_t) {
  return kNoBitmap;
}

ResultCode ChildWindowGraphics::CopyBitmap(const ChildWindowSurface&, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::array<int, 4>&) {
  return kNoBitmap;
}

ResultCode ChildWindowGraphics::DrawText(const ChildWindowSurface&, std::int32_t, std::int32_t,
                                         const char*, const std::string&, std::int32_t,
                                         const ChildWindowTextStyle&, std::int32_t&) {
  return kNoFont;
}

// The object is not owned: it must stay alive until another one, or null for the default, is set.
void SetChildWindowGraphics(ChildWindowGraphics* g) {
  graphics = g != nullptr ? g : &default_graphics;
}

void RegisterChildWindowTable(EngineObjects& objects) {
  objects.Register<ChildWindowTable>(EngineObject::kChildWindowSlots);
}

// Frees every slot and opens the table for use. CreateChildWindow depends on this call, since a
// new table starts with ready false.
void ClearChildWindowTable() {
  ChildWindowTable* table = Table();
  if (table == nullptr) return;
  for (ChildWindowRecord& r : table->slots) {
    if (r.window != 0) Destroy(r);
  }
  table->ready = true;
}

// Turns dialog mode off for each window still shown, as closing it singly would, then blocks
// creation until ClearChildWindowTable runs again.
void CloseAllChildWindows() {
  ChildWindowTable* table = Table();
  if (table == nullptr) return;
  for (ChildWindowRecord& r : table->slots) {
    if (r.window == 0) continue;
    if (r.shown != 0) SetDialogMode(false);
    Destroy(r);
  }
  table->ready = false;
}

// Sides from 32 to 2048 are accepted, both ends included. The first free slot is taken, so a
// handle can come back for a new window after its old one was deleted. The window starts as not
// shown, with an all-zero picture; ShowChildWindow brings it up.
ResultCode CreateChildWindow(std::uint32_t* handle, const char* title, std::int32_t x,
                             std::int32_t y, std::int32_t width, std::int32_t height,
                             std::uint32_t style) {
  if (width < kMinimumSide || width > kMaximumSide || height < kMinimumSide ||
      height > kMaximumSide) {
    return kSizeRefused;
  }
  ChildWindowTable* table = Table();
  if (table == nullptr || !table->ready) return kNoFreeSlot;
  auto free = std::find_if(table->slots.begin(), table->slots.end(),
                           [](const ChildWindowRecord& r) { return r.window == 0; });
  if (free == table->slots.end()) return kNoFreeSlot;
  const auto slot = static_cast<std::size_t>(free - table->slots.begin());
  const platform::WindowId window = platform::CreateSurfaceWindow(
      TitleText(title), x, y, width, height, (style & kChildHorizontalBar) != 0,
      (style & kChildVerticalBar) != 0);
  if (window == 0) return kChildWindowBadHandle;
  ChildWindowRecord& r = *free;
  // The record is complete before the procedure is installed, because Procedure relies on the
  // window id, style and counts. The lambda captures the slot number by value for the same reason
  // that Procedure looks the table up anew.
  r = ChildWindowRecord{};
  r.window = window;
  r.width = width;
  r.height = height;
  r.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  r.style = style;
  SetWindowProcedure(window,
                     [slot](const platform::WindowMessage& m) { return Procedure(slot, m); });
  Repaint(r, nullptr);
  if (handle != nullptr) *handle = kChildWindowBase + static_cast<std::uint32_t>(slot);
  return 0;
}

// Allows the close and then runs the close message through Procedure directly, not through the
// message queue. The slot is therefore free, and the handle invalid, by the time this returns.
std::uint32_t DeleteChildWindow(std::uint32_t handle) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return 0;
  r->close_allowed = 1;
  platform::WindowMessage close;
  close.window = r->window;
  close.message = platform::kMsgClose;
  Procedure(handle - kChildWindowBase, close);
  return 1;
}

std::uint32_t ShowChildWindow(std::uint32_t handle, std::uint32_t show) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return 0;
  // Any nonzero value becomes 1, so showing with 1 and then with 5 is no change. An unchanged
  // state returns early, which keeps the calls that turn dialog mode on and off in pairs.
  const std::uint32_t wanted = show != 0 ? 1 : 0;
  if (r->shown == wanted) return 1;
  r->shown = wanted;
  SetDialogMode(wanted != 0);
  platform::ShowTopWindow(r->window, wanted != 0);
  if (wanted != 0) platform::RepaintSurfaceWindow(r->window);
  return 1;
}

std::uint32_t MoveChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return 0;
  platform::MoveTopWindow(r->window, x, y);
  platform::RepaintSurfaceWindow(r->window);
  return 1;
}

// The caller's array must have room for two values, x and then y.
std::uint32_t GetChildWindowPos(std::uint32_t handle, std::int32_t* point) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr || point == nullptr) return 0;
  int x = 0;
  int y = 0;
  platform::GetTopWindowPosition(r->window, x, y);
  point[0] = x;
  point[1] = y;
  return 1;
}

std::uint32_t SetChildWindowTitle(std::uint32_t handle, const char* text) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return 0;
  return platform::SetTopWindowTitle(r->window, TitleText(text)) ? 1 : 0;
}

ResultCode SetChildWindowCopyText(std::uint32_t handle, const char* text) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  // The text is copied as the script gave it and converted by ToDialogText only when Ctrl+C is
  // pressed. Null removes it.
  r->copy_text = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
  return 0;
}

std::uint32_t ClearChildWindow(std::uint32_t handle, std::uint32_t colour) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return 0;
  // Writes the colour's four bytes in memory order: on a little-endian machine 0x00112233 is
  // stored as 33 22 11 00. The buffer's size is a multiple of 4, so the last write ends exactly at
  // its end.
  for (std::size_t i = 0; i < r->pixels.size(); i += 4) std::memcpy(&r->pixels[i], &colour, 4);
  Repaint(*r, nullptr);
  return 1;
}

ResultCode DrawBitmapToChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y,
                                   std::int32_t bitmap, std::uint32_t mode, std::uint32_t level) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  const ResultCode code = graphics->DrawBitmap(Surface(*r), x, y, bitmap, mode, level);
  // The window is presented again only on success; after an error it keeps showing its former
  // picture.
  if (code == 0) Repaint(*r, nullptr);
  return code;
}

ResultCode CopyBitmapToChildWindow(std::uint32_t handle, std::int32_t x, std::int32_t y,
                                   std::int32_t bitmap, std::int32_t source_x,
                                   std::int32_t source_y, std::int32_t width, std::int32_t height) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  if (width <= 0 || height <= 0) return kBadSize;
  if (source_x < 0 || source_y < 0) return kBadSource;
  // Filled in by the graphics object with the box it changed, so that only this part is presented
  // instead of the whole window.
  std::array<int, 4> copied{};
  const ResultCode code =
      graphics->CopyBitmap(Surface(*r), x, y, bitmap, source_x, source_y, width, height, copied);
  if (code == 0) {
    const platform::PixelBox changed{copied[0], copied[1], copied[2], copied[3]};
    Repaint(*r, &changed);
  }
  return code;
}

ResultCode DrawChildWindowText(std::uint32_t handle, std::int32_t x, std::int32_t y,
                               const char* text, std::int32_t font, std::int32_t size,
                               const ChildWindowTextStyle& style, std::int32_t* extent) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  // The font number is resolved to a face name first; an unknown number fails before anything is
  // drawn and leaves extent untouched.
  const std::optional<std::string> face = GetFontFaceName(font);
  if (!face) return kNoFont;
  std::int32_t drawn = 0;
  const ResultCode code =
      graphics->DrawText(Surface(*r), x, y, text != nullptr ? text : "", *face, size, style, drawn);
  // Written even when drawing failed; it is then 0 unless the graphics object set it.
  if (extent != nullptr) *extent = drawn;
  if (code == 0) Repaint(*r, nullptr);
  return code;
}

// Numbers 0 and 1 read the counts, 2 and 3 the positions, horizontal before vertical. The wheel
// step, number 5 when setting, cannot be read and gives kBadNumber.
ResultCode GetChildWindowParam(std::uint32_t handle, std::uint32_t* value, std::uint32_t number) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  if (number > 3) return kBadNumber;
  const std::uint32_t got = number < 2 ? r->counts[number] : r->positions[number - 2];
  if (value != nullptr) *value = got;
  return 0;
}

ResultCode SetChildWindowParam(std::uint32_t handle, std::uint32_t number, std::uint32_t value) {
  ChildWindowRecord* r = Find(handle);
  if (r == nullptr) return kChildWindowBadHandle;
  // The wheel step is handled before the bar check, so it can be set on a window without scroll
  // bars.
  if (number == 5) {
    // A step of 0 would divide by zero when the wheel is turned.
    if (value == 0) return kBadValue;
    r->wheel_step = value;
    return 0;
  }
  if (number > 3) return kBadNumber;
  // Even numbers are horizontal and odd ones vertical, for counts (0, 1) and positions (2, 3)
  // alike.
  const int direction = static_cast<int>(number % 2);
  if (!HasBar(*r, direction)) return kBadNumber;
  platform::ScrollBar bar = platform::GetScrollBar(r->window, Axis(direction));
  if (number >= 2) {
    // A position past the count is refused here, while scrolling by the user clamps it.
    if (value > r->counts[direction]) return kBadValue;
    r->positions[direction] = value;
    bar.position = static_cast<int>(value);
  } else if (value == 0) {
    bar.minimum = bar.maximum = bar.page = 0;
    bar.enabled = false;
  } else {
    const std::uint32_t page = value >> 16;
    const std::uint32_t count = value & 0xFFFF;
    // The value packs the page in its upper half and the count in its lower. For 0x000A0064 the
    // page is 10, the count 100 and the maximum 109, and the highest position the bar reaches is
    // 109 - 10 + 1 = 100, the count itself.
    const std::int64_t maximum = static_cast<std::int64_t>(count) - 1 + page;
    // Refuses counts of 0 and 1: with a count of 1 the maximum equals the page.
    if (maximum <= page) return kBadValue;
    r->counts[direction] = count;
    bar.minimum = 0;
    bar.maximum = static_cast<int>(maximum);
    bar.page = static_cast<int>(page);
    bar.enabled = true;
  }
  platform::SetScrollBar(r->window, Axis(direction), bar);
  return 0;
}

void RedrawChildWindows() {
  ChildWindowTable* table = Table();
  if (table == nullptr) return;
  for (ChildWindowRecord& r : table->slots) {
    // Hidden windows are skipped; ShowChildWindow repaints them when they appear.
    if (r.window != 0 && r.shown != 0) platform::RepaintSurfaceWindow(r.window);
  }
}

platform::WindowId GetChildWindowWindow(std::uint32_t handle) {
  ChildWindowRecord* r = Find(handle);
  return r != nullptr ? r->window : 0;
}

bool ReadChildWindowSurface(std::uint32_t handle, std::vector<std::uint8_t>& pixels, int& width,
                            int& height) {
  // Reads from the platform window and not from the record's pixels, so the result is what was
  // presented.
  return platform::ReadSurfaceWindow(GetChildWindowWindow(handle), pixels, width, height);
}

// The shell's own answer: every shown child window is painted again after each frame.
void PresentationServices::RepaintChildWindows() { RedrawChildWindows(); }

}  // namespace kve
