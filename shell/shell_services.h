// What the engine shell needs of other subsystems: the services the window procedure and the
// entry sequence call (script events, the engine clock, keyboard state, the installer source, the
// dropped-path store, sound and movies, the exit program), the steps of the start-up chain and of
// shutdown that belong to other subsystems, and the main loop. Script events, the clock and the
// folder state go to the engine's own by default; for the services of later subsystems each owner
// installs its implementation at start-up, and until then a call does nothing and answers with
// the neutral value documented on it. Tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kve {

// Script event codes that the shell posts.
inline constexpr std::uint32_t kScriptEventClose = 2;
inline constexpr std::uint32_t kScriptEventKey = 3;
inline constexpr std::uint32_t kScriptEventDrop = 16;
inline constexpr std::uint32_t kScriptEventUser = 17;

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

  // Text entry box and file drop: the path of a dropped file; whether drops are taken (off by
  // default); the last dropped path, false when drops are off or none is stored.
  virtual void StoreDroppedPath(std::string_view path) { (void)path; }
  virtual void EnableFileDrop(bool on) { (void)on; }
  virtual bool GetDroppedPath(std::string& out) { return (void)out, false; }
  virtual void DestroyTextEntryBox() {}

  // Sound and movies around minimising and activation.
  virtual void MuteAll() {}
  virtual void UnmuteAll() {}
  virtual void PauseBitmapMovies() {}
  virtual void ResumeBitmapMovies() {}
  virtual bool PauseWhenInactive() { return false; }
  virtual void OnScreenMovieEvents() {}
  virtual void OnBitmapMovieEvent(std::int64_t event_id) { (void)event_id; }
  virtual void OnMoviePlayerEvent(std::uint64_t player) { (void)player; }
  // While the screen movie or the movie player plays, the movie owns the window's picture: a
  // repaint redraws the player's video (the screen movie repaints itself).
  virtual bool IsScreenMoviePlaying() { return false; }
  virtual bool IsMoviePlayerPlaying() { return false; }
  virtual void RepaintMoviePlayerVideo() {}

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

  // Starts a registered exit program (folder or empty, command line, error text or empty).
  virtual void RunExternalProgram(std::string_view folder, std::string_view command_line,
                                  std::string_view error_text) {
    (void)folder, (void)command_line, (void)error_text;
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
