// The input calls of the item and icon choices, made through the procedure services; a service
// that is not installed does nothing (no input, no focus, the pointer at (0, 0)).
#pragma once

#include <cstdint>

namespace kve {

class CThread;

namespace choice_input {

inline constexpr std::uint32_t kPointerMoveMessage = 0x200;

std::uint32_t Poll(std::uint32_t key_priority, std::uint32_t click_priority);
void AddClickTarget(std::uint32_t level);
void RemoveClickTarget(std::uint32_t level);
void AddKeyTarget(std::uint32_t level);
void RemoveKeyTarget(std::uint32_t level);
void AddObjectClickTarget(std::uint64_t object);
void RemoveObjectClickTarget(std::uint64_t object);
void AddInputLevel(std::uint32_t owner, std::uint32_t level);
bool IsTopInputLevel(std::uint32_t level);
bool HasKeyFocus(std::uint32_t priority);
std::uint32_t ReadVirtualButton(std::uint32_t key);
bool TestInputBit(std::uint32_t bits, std::uint32_t key);
void GetPointerPosition(std::int32_t& x, std::int32_t& y);
void StartPointerMove(std::int32_t x, std::int32_t y, std::uint32_t easing, std::uint32_t ms,
                      std::uint32_t rate);
bool IsMainWindowActive();
// The pointer-move message watched for the thread, and whether one arrived since the last take.
void WatchPointerMoves(CThread* owner);
void UnwatchPointerMoves(CThread* owner);
bool TakePointerMoved(CThread* owner);

}  // namespace choice_input
}  // namespace kve
