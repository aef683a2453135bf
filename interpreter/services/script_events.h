// The script event queue: the window procedure, input devices, procedures and the installer post
// {code, a, b} records here, from any thread, and scripts take them one by one in posting order.
#pragma once

#include <cstdint>

namespace kve {

struct ScriptEvent {
  std::uint32_t code = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

// A script thread failed in continue-after-error mode; and an event a script posted.
inline constexpr std::uint32_t kScriptEventThreadFailed = 0xFFFFFFFF;
inline constexpr std::uint32_t kScriptEventFromScript = 0;
// The choices: the item selection changed by keys, digits or hover (b the selection); the item
// under the pointer changed (b the item or -1); the focused icon changed by hover (b the icon
// index in the low word, 0x10000 when it has a focused image; 0xFFFF for none).
inline constexpr std::uint32_t kScriptEventItemSelected = 0x10000001;
inline constexpr std::uint32_t kScriptEventItemHovered = 0x10000002;
inline constexpr std::uint32_t kScriptEventIconFocused = 0x20000001;

// Start-up: from here on every operation takes the queue's lock. Events posted before are queued
// all the same.
void InitScriptEventQueue();
void PostScriptEvent(std::uint32_t code, std::uint32_t a, std::uint32_t b);
// Removes the oldest event into out; false (out untouched) when the queue is empty.
bool TakeScriptEvent(ScriptEvent& out);
void ClearScriptEvents();
// Shutdown: no more locking.
void ShutdownScriptEventQueue();

}  // namespace kve
