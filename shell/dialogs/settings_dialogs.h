// The modeless settings dialog ("環境設定") that scripts open for the player: five sliders (text
// speed, auto-mode speed, music, sound effects, voice; 0..128) and four choices (display style,
// skip mode, screen transition, voice stop on page change). The script keeps the values; the
// dialog only reports what the player changes, as events {item, value} queued per dialog that the
// script takes one by one: items 0..4 the sliders (an event at each change while dragged and one
// when let go), 5..8 the choices, and (-1, 0) once when the dialog closes (its close button or
// close box). Main thread.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr ResultCode kSettingsDialogUnknown = 0x80000000;
inline constexpr ResultCode kSettingsDialogBadKind = 0x80000001;
inline constexpr ResultCode kSettingsDialogFailed = 0xFFFFFFFF;
inline constexpr std::size_t kSettingsValueCount = 9;

struct SettingsEvent {
  std::int32_t item = 0;
  std::uint32_t value = 0;
};

// Makes the dialog, hidden, from the nine values: the five slider positions, the display style
// (0 window, 1 full screen), the skip mode (0 read only, 1 all), the screen transition (1
// normal, 0 instant) and the voice stop on page change (1 on, 0 off). The id counts up from 1.
ResultCode CreateSettingsDialog(std::uint32_t* id, std::uint32_t kind,
                                const std::uint32_t (&settings)[kSettingsValueCount]);
// Shows or hides it (showing puts the device in dialog mode until it is hidden or closed);
// kSettingsDialogUnknown also when it already is in that state or has closed.
ResultCode ShowSettingsDialog(std::uint32_t id, std::uint32_t show);
// Closes the dialog when it is still open and forgets it with its events.
ResultCode DestroySettingsDialog(std::uint32_t id);
// 0 with the oldest event (out may be null to drop it), 1 when none is queued.
ResultCode TakeSettingsEvent(SettingsEvent* out, std::uint32_t id);
// Shutdown.
void DestroyAllSettingsDialogs();
// The dialog's window; 0 after it closed or for an unknown id.
platform::WindowId GetSettingsDialogWindow(std::uint32_t id);

}  // namespace kve
