/*
 * Keeps the start-up values in one State object that the setters write and the getters read, with
 * no locking. Titles are cut to the buffer size on their way in, while numbers and flags are
 * stored as given, so range checks are left to the readers. Getters that return references show
 * later changes to the same value; a caller that needs the old text must copy it.
 */
#include "shell/startup_state.h"

#include <utility>

#include "foundation/text/dc_string.h"

namespace kve {
namespace {

// The initial values here are also what ResetStartupState restores, so a new field needs a
// suitable one.
struct State {
  std::string engine_title = kEngineTitleBase;
  std::string window_title;
  std::optional<std::string> caption;
  std::uint32_t launcher_mode = 1;
  std::uint32_t use_mutex = 1;
  std::uint32_t running = 0;
  platform::ThreadId main_thread = 0;
  // Entry 2 is also the one the screen size table falls back to, 800 by 600 at first.
  std::uint32_t screen_size_index = 2;
  std::uint32_t pixel_mode = 1;
  std::optional<ExitProgram> exit_program;
  std::string uninstaller_mutex;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& S() {
  static State state;
  return state;
}

// Counts bytes, not characters: a text of 300 bytes keeps 255, leaving room for a NUL in a
// 256-byte buffer.
std::string Cut(std::string_view text) { return std::string(text.substr(0, kTitleBufferSize - 1)); }

}  // namespace

// Builds the text without storing it; SetEngineTitle does that. Version 1.2 gives "Palmivert -
// Quorvane ( 1.2 )".
std::string FormatEngineTitle(std::string_view version) {
  if (version.empty()) return kEngineTitleBase;
  std::string title = std::string(kEngineTitleBase) + " ( " + std::string(version) + " )";
  return Cut(title);
}

const std::string& GetEngineTitle() { return S().engine_title; }
void SetEngineTitle(std::string_view title) { S().engine_title = Cut(title); }
void SetWindowTitle(std::string_view title) { S().window_title = Cut(title); }
const std::string& GetWindowTitle() { return S().window_title; }

void SetMessageBoxCaption(std::optional<std::string_view> caption) {
  if (caption)
    S().caption = std::string(*caption);
  else
    S().caption.reset();
}
const std::optional<std::string>& GetMessageBoxCaption() { return S().caption; }

// The identifier is not part of State, so ResetStartupState does not clear it.
const char* GetGameId() { return ProgramIdentifier().c_str(); }

std::uint32_t IsLauncherMode() { return S().launcher_mode; }
void SetLauncherMode(std::uint32_t on) { S().launcher_mode = on; }
std::uint32_t IsUseMutex() { return S().use_mutex; }
void SetUseMutex(std::uint32_t on) { S().use_mutex = on; }
std::uint32_t IsEngineRunning() { return S().running; }
void SetEngineRunning(std::uint32_t on) { S().running = on; }

platform::ThreadId GetMainThreadId() { return S().main_thread; }
void SetMainThreadId(platform::ThreadId id) { S().main_thread = id; }

// The index is stored unchecked; GetScreenWidth and GetScreenHeight deal with one that is out of
// range.
void SetScreenSizeSetting(std::uint32_t index, std::uint32_t pixel_mode) {
  S().screen_size_index = index;
  S().pixel_mode = pixel_mode;
}
std::uint32_t GetScreenSizeIndexSetting() { return S().screen_size_index; }
std::uint32_t GetPixelModeSetting() { return S().pixel_mode; }

void RegisterExitProgram(ExitProgram program) { S().exit_program = std::move(program); }
std::optional<ExitProgram> TakeExitProgram() {
  std::optional<ExitProgram> program = std::move(S().exit_program);
  // A moved-from optional still counts as holding a value, so without this reset a second call
  // would return a hollow program instead of nullopt.
  S().exit_program.reset();
  return program;
}

// The game is a parameter and not taken from GetGameId; until this is called the name is empty.
void SetUninstallerMutexName(std::string_view game_id) {
  S().uninstaller_mutex = "Uninstaller for " + std::string(game_id) + " is executing.";
}
const std::string& GetUninstallerMutexName() { return S().uninstaller_mutex; }

// Also drops a registered exit program without running it and sets the main thread back to 0.
void ResetStartupState() { S() = State{}; }

}  // namespace kve
