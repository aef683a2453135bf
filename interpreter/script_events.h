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

// Codes the engine posts.
inline constexpr std::uint32_t kScriptEventThreadFailed = 0xFFFFFFFF;
inline constexpr std::uint32_t kScriptEventFromScript = 0;
inline constexpr std::uint32_t kScriptEventScreenMode = 1;
inline constexpr std::uint32_t kScriptEventCloseRequested = 2;
inline constexpr std::uint32_t kScriptEventKeyPressed = 3;
inline constexpr std::uint32_t kScriptEventLeftDoubleClick = 128;
inline constexpr std::uint32_t kScriptEventRightDoubleClick = 129;
inline constexpr std::uint32_t kScriptEventKnobDragStart = 4096;
inline constexpr std::uint32_t kScriptEventKnobDrop = 4097;
inline constexpr std::uint32_t kScriptEventBitmapMovie = 0x10000;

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
