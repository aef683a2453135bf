// Script tool windows: small modeless windows beside the game window in which scripts show and
// edit values while a game runs (a debugging and tuning aid; the display-object inspector uses the
// same lists). A tool window has tabs, a two-column list of items ("項目名" and "パラメータ"), a
// description and up to three buttons A, B and C. Each tab holds items: a label and a value shown
// by its kind (tool_window_values.h), either a copy or a value watched in memory and shown afresh
// every frame when it changes; an editable item opens the edit dialog with a double click or
// Enter. What the user does becomes events {kind, value} that the script takes one by one:
// 1 a button (0 A, 1 B, 2 C), 2 the tab changed (its index), 3 the selection changed
// (tab << 16 | item, 0xFFFF for none), 4 an item was edited (tab << 16 | item). The close box
// only notes the wish; the window stays until the script destroys it. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/engine/result_code.h"
#include "platform/window/window.h"

namespace kve {

class EngineObjects;

inline constexpr ResultCode kToolWindowNoWindow = 0x80000000;  // AddToolWindowTab's
inline constexpr ResultCode kToolWindowFailed = 0x80000001;
inline constexpr ResultCode kToolWindowInUse = 0x80000006;  // buttons used, item not editable
inline constexpr ResultCode kToolWindowUnknown = 0x80000007;
inline constexpr ResultCode kToolWindowBadTab = 0x80000015;
inline constexpr ResultCode kToolWindowBadItem = 0x80000020;  // also: no event queued
inline constexpr ResultCode kToolWindowCancelled = 2;

struct ToolWindowEvent {
  std::uint32_t kind = 0;
  std::uint32_t value = 0;
};

// The memory of a watched value, looked up afresh at every refresh by whoever made the item (a
// script's memory is translated anew each time): 4 bytes for kinds 0-4, the text's bytes for
// kind 5 (read up to its NUL, at most 1024). nullopt once the memory is gone: the item stops
// watching. Engine owners remove their windows before their memory goes.
using ToolValueSource = std::function<std::optional<std::span<std::uint8_t>>()>;

struct ToolWindowItemSpec {
  std::string label;  // engine text
  std::uint32_t kind = 0;
  // The value of an item that is not watched (kind 5: text, engine text).
  std::uint32_t value = 0;
  std::string text;
  ToolValueSource source;  // set: the item watches this memory
  bool editable = false;
  // Called in place of writing through the source when an edit changes a watched value.
  std::function<void(std::uint32_t value, std::string_view text)> edit;
  // Asked before the item is refreshed: false skips it this time.
  std::function<bool()> refresh;
};

void RegisterToolWindowMap(EngineObjects& objects);

// Title null: the main window's. Position null: centred.
ResultCode CreateToolWindow(std::uint32_t* id, const char* title, const char* description,
                            const std::int32_t* position, std::uint32_t column1,
                            std::uint32_t column2);
ResultCode DestroyToolWindow(std::uint32_t id);
// Shutdown.
void DestroyAllToolWindows();
ResultCode AddToolWindowTab(std::uint32_t* index, std::uint32_t id, const char* name);
// The item's index; kToolWindowUnknown, kToolWindowBadTab, or 0x8000000E for a kind above 5.
ResultCode AddToolWindowItem(std::uint32_t id, std::uint32_t tab, ToolWindowItemSpec item);
// Kinds 0-4 give the value, kind 5 the text in engine text.
ResultCode GetToolWindowItem(std::uint32_t* value, std::string* text, std::uint32_t* kind,
                             std::uint32_t id, std::uint32_t tab, std::uint32_t item);
ResultCode SetToolWindowButton(std::uint32_t* index, std::uint32_t id, const char* text);
ResultCode PopToolWindowEvent(ToolWindowEvent* out, std::uint32_t id);
ResultCode GetToolWindowPosition(std::int32_t* x, std::int32_t* y, std::uint32_t id);
ResultCode MoveToolWindow(std::uint32_t id, std::int32_t x, std::int32_t y);
// Every window's watched items (id 0), or one window's.
ResultCode RefreshToolWindowItems(std::uint32_t id);
// The edit dialog for an item: 0 when it was changed, kToolWindowCancelled when cancelled (or
// the text does not parse), kToolWindowInUse when the item is not editable.
ResultCode EditToolWindowItem(std::uint32_t id, std::uint32_t tab, std::uint32_t item);

// Whether the user asked to close the window; its dialog window (0 for an unknown id).
bool IsToolWindowCloseRequested(std::uint32_t id);
platform::WindowId GetToolWindowDialog(std::uint32_t id);

}  // namespace kve
