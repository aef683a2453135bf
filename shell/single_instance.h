// One engine per game: the engine lock "Quorvane for <game> is executing.", and the hand-over of
// a requested archive path to the engine that holds it. The running engine's main window is
// reached through the instance channel; the path travels in a shared block named
// "FMO<8 hex digits>ForKVE" whose name and length go with message 0x9000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kRetryIntervalMs = 10;
inline constexpr std::uint32_t kSingleInstanceWaitMs = 5000;
inline constexpr std::uint32_t kHandOverMessage = 0x9000;
inline constexpr std::uint32_t kUserEventMessage = 0x9001;

inline constexpr ResultCode kMappedNotAWindow = 0x80000001;
inline constexpr ResultCode kMappedEmpty = 0x80000002;
inline constexpr ResultCode kMappedCreateFailed = 0x80000003;
inline constexpr ResultCode kMappedOpenFailed = 0x80000004;

std::string EngineMutexName();
// The name under which the main window of this game's engine can be reached.
std::string MainWindowChannelName();

// Takes the engine lock, retrying every 10 ms for up to 5 s. true: held, start-up goes on.
// false: another engine holds it; its window (when there is one that answers) was brought to the
// front and handed the archive path, and this process ends. Also false at once after a quit
// signal. Every exchange with the other engine has a time-out, so this never hangs. When the
// lock cannot be made at all (not held by another engine), true at once without it, and the
// reason goes to standard error.
bool TakeSingleInstance();
bool HoldsEngineMutex();
void ReleaseEngineMutex();

// The window is named by its channel. The path handed over, as the operating system writes it;
// nothing when there was none to hand (the game's own installer.arc) or it could not be sent.
std::optional<std::string> HandOverToRunningInstance(std::string_view window);
ResultCode SendMappedData(std::string_view window, std::span<const std::uint8_t> data);
// Copies the announced block into destination, at most its size minus one byte, and always ends
// the copy with a NUL.
ResultCode ReceiveMappedData(std::span<char> destination, std::uint64_t length, std::uint32_t id);
std::string FormatMappingName(std::uint32_t id);
std::uint32_t MakeMappingId();

}  // namespace kve
