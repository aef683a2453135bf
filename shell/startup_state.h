// The process-wide state that start-up sets and the rest of the engine reads: the engine and
// window titles, the message-box caption, the game identifier, the launcher-mode, use-mutex and
// engine-running flags, the main thread, the screen settings, the program registered for the
// moment of exit and the uninstaller's lock name. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/thread.h"

namespace kve {

inline constexpr const char* kEngineTitleBase = "Palmivert - Quorvane";
inline constexpr std::size_t kTitleBufferSize = 256;

// "Palmivert - Quorvane ( <version> )", cut to 255 bytes; the base title for an empty version.
std::string FormatEngineTitle(std::string_view version);
const std::string& GetEngineTitle();
void SetEngineTitle(std::string_view title);
// Stores only; a text of 256 bytes or more keeps its first 255.
void SetWindowTitle(std::string_view title);
const std::string& GetWindowTitle();
// Null (nullopt) means: use the window title.
void SetMessageBoxCaption(std::optional<std::string_view> caption);
const std::optional<std::string>& GetMessageBoxCaption();

const char* GetGameId();

std::uint32_t IsLauncherMode();
void SetLauncherMode(std::uint32_t on);
std::uint32_t IsUseMutex();
void SetUseMutex(std::uint32_t on);
std::uint32_t IsEngineRunning();
void SetEngineRunning(std::uint32_t on);

platform::ThreadId GetMainThreadId();
void SetMainThreadId(platform::ThreadId id);

void SetScreenSizeSetting(std::uint32_t index, std::uint32_t pixel_mode);
std::uint32_t GetScreenSizeIndexSetting();
std::uint32_t GetPixelModeSetting();

struct ExitProgram {
  std::string folder;  // empty: none
  std::string command_line;
  std::string error_text;  // empty: none
};
void RegisterExitProgram(ExitProgram program);
// Takes the registered program (nullopt when none) and forgets it.
std::optional<ExitProgram> TakeExitProgram();

// "Uninstaller for <game> is executing.": the lock the uninstaller of that game holds.
void SetUninstallerMutexName(std::string_view game_id);
const std::string& GetUninstallerMutexName();

// Back to the values at process start (tests).
void ResetStartupState();

}  // namespace kve
