// What the engine shell needs of other subsystems: the services the window procedure and the
// entry sequence call (script events, the engine clock, keyboard state, the installer source, the
// dropped-path store, sound and movies, starting programs), the steps of the start-up chain and of
// shutdown that belong to other subsystems, and the main loop. Script events, the clock and the
// folder state go to the engine's own by default; for the services of later subsystems each owner
// installs its implementation at start-up, and until then a call does nothing and answers with
// the neutral value documented on it. Tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kve {

// Script event codes that the shell posts.
inline constexpr std::uint32_t kScriptEventClose = 2;
inline constexpr std::uint32_t kScriptEventKey = 3;
inline constexpr std::uint32_t kScriptEventDrop = 16;
inline constexpr std::uint32_t kScriptEventUser = 17;

// A program to start, as its command line names it (the program, then its arguments, kept as
// given); the folder it lies in (none: the data folder), the working folder (none: the
// program's folder), whether it is shown, the text shown when it cannot be started, whether the
// main window is hidden while the engine waits for it, whether the engine waits (then for the
// uninstaller's lock too when asked), and whether a failed start asks to retry.
struct ExternalProgramStart {
  std::optional<std::string> folder;
  std::string command_line;
  std::optional<std::string> working_folder;
  bool show = true;
  std::optional<std::string> error_text;
  bool hide_main_window = false;
  bool wait = false;
  bool retry_question = false;
  bool wait_for_uninstaller = false;
};

// A file type: its extension without the dot, the type's name and description, its icon and the
// command that opens its files.
struct FileTypeRegistration {
  std::optional<std::string> extension;
  std::optional<std::string> type;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::optional<std::string> command;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Script event queue.
  virtual void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t b);

  // Engine clock.
  virtual void PauseClock();
  virtual void ResumeClock();

  // Keyboard and mouse input. OnVirtualButtonDown: true for a new press (default: never).
  virtual void CountInputEvent() {}
  virtual bool KeyHasUserValue(std::uint32_t key) { return (void)key, false; }
  virtual bool OnVirtualButtonDown(std::uint32_t key) { return (void)key, false; }
  virtual void OnVirtualButtonUp(std::uint32_t key) { (void)key; }
  virtual bool IsDisplayStyleKey(std::uint32_t key) { return (void)key, false; }
  virtual void RequestDisplayStyleToggle() {}
  // The input side of mouse, wheel and extra-button messages.
  virtual void OnMouseMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
    (void)message, (void)wparam, (void)lparam;
  }

  // File services: the installation source and the installer names (by default the engine's
  // folder state; without a data folder ".\\" and "installer.arc").
  virtual void SetInstallerSource(std::string_view source, std::string_view launcher);
  virtual std::string GetDataFolder();
  virtual std::string GetInstallerArchiveName();

  // Text entry box and file drop: the path of a dropped file (or of a hand-over); whether drops
  // are taken (off by default); the last dropped path, false when drops are off or none is
  // stored; a file dropped on the main window (a Linux path: by default its engine form is
  // stored).
  virtual void StoreDroppedPath(std::string_view path) { (void)path; }
  virtual void EnableFileDrop(bool on) { (void)on; }
  virtual bool IsFileDropEnabled() { return false; }
  virtual bool GetDroppedPath(std::string& out) { return (void)out, false; }
  virtual void OnDropFiles(std::string_view posix_path);
  virtual void DestroyTextEntryBox() {}

  // Sound and movies around minimising and activation.
  virtual void MuteAll() {}
  virtual void UnmuteAll() {}
  virtual void PauseBitmapMovies() {}
  virtual void ResumeBitmapMovies() {}
  virtual bool PauseWhenInactive() { return false; }
  virtual void OnScreenMovieEvents() {}
  virtual void OnBitmapMovieEvent(std::int64_t event_id) { (void)event_id; }
  // Message 0x8002 of the movie player, with both parameters.
  virtual void OnMoviePlayerEvent(std::uint64_t wparam, std::int64_t lparam) {
    (void)wparam, (void)lparam;
  }
  // While the screen movie or the movie player plays, the movie owns the window's picture: a
  // repaint redraws the player's video (the screen movie repaints itself).
  virtual bool IsScreenMoviePlaying() { return false; }
  virtual bool IsMoviePlayerPlaying() { return false; }
  virtual void RepaintMoviePlayerVideo() {}
  // Minimising mutes the screen movie and the movie player, restoring unmutes them; a restored or
  // resized window hands its client size to the player while it plays.
  virtual void MuteMovies(bool mute) { (void)mute; }
  virtual void SetMoviePlayerVideoSize(int width, int height) { (void)width, (void)height; }

  // Presentation: repaint the whole screen; the screen mode (window mode until full screen
  // exists) and its re-application.
  virtual void RenderFrame() {}
  // Screen update and main-loop presentation both on (without an owner, always).
  virtual bool IsPresentationOn() { return true; }
  // The window shows only the engine's frames: exclusive full screen with no dialog open.
  virtual bool IsExclusiveScreenWithoutDialog() { return false; }
  // Paints the client area black (before start-up has finished there is no frame to show).
  virtual void FillClientBlack() {}
  virtual void ScheduleScreenModeReapply(bool recreate) { (void)recreate; }
  virtual bool IsWindowMode() { return true; }

  // Monitors and game controllers. Without an owner every position lies on a monitor and the
  // monitor count always matches the display adapters.
  virtual bool IsPositionOnMonitor(int x, int y) { return (void)x, (void)y, true; }
  virtual void RescanControllers() {}
  virtual int RescanMonitors() { return 1; }
  virtual int DisplayAdapterCount() { return 1; }

  // Processor check: true when the processor is supported and has SSE2.
  virtual bool ProcessorIsSupported() { return true; }
  virtual bool ProcessorHasSse2() { return true; }

  // Programs and the desktop: starts a program (1 when it started; with wait set, its exit code
  // goes to exit_code when one is asked for), opens a file or URL with the desktop's handler,
  // registers a file type. Without an owner nothing starts and each gives 0.
  virtual std::uint32_t RunExternalProgram(const ExternalProgramStart& start,
                                           std::uint32_t* exit_code) {
    (void)start, (void)exit_code;
    return 0;
  }
  virtual std::uint32_t OpenWithShell(std::string_view path) { return (void)path, 0; }
  virtual std::uint32_t RegisterFileType(const FileTypeRegistration& registration) {
    return (void)registration, 0;
  }
};

// The installed services; a do-nothing instance until one is installed (null restores it).
ShellServices& Services();
void SetShellServices(ShellServices* services);

// Runs the main loop until it returns (no script thread left, or quit). Tests may set another
// entry; without one the engine's main loop runs.
using MainLoopEntry = std::function<void()>;
void SetMainLoopEntry(MainLoopEntry entry);
void RunMainLoop();

}  // namespace kve
