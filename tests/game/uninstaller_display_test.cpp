// The uninstaller's dialog on a real display: the real uninstaller, run as the clone from a
// folder of its own under a virtual X display (Xvfb), shows its dialog for a small installation.
// Read back from the X server: the window with the product's caption, the bar empty before OK and
// full once the uninstallation ended (the completion box then waits above its middle, so only
// the bar's two ends are counted).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/system/named_objects.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include "tests/game/x_window_titles.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

// Pixels of the bar's fill (a saturated orange-yellow) in the bar's rows.
int BarFill(const testing::WindowPixels& pixels) {
  int filled = 0;
  for (std::uint32_t y = 90; y < 104 && y < pixels.height; ++y) {
    for (std::uint32_t x = 16; x < 404 && x < pixels.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * pixels.width + x) * 3;
      if (pixels.rgb[at] > 180 && pixels.rgb[at + 1] > 120 && pixels.rgb[at + 2] < 80) ++filled;
    }
  }
  return filled;
}

// Presses Enter in the window as the keyboard would.
void PressEnter(const std::string& display_name, std::uint64_t window) {
  Display* display = testing::OpenDisplayToLook(display_name);
  ASSERT_NE(display, nullptr);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const int type : {KeyPress, KeyRelease}) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
    event.xkey.same_screen = True;
    event.xkey.time = CurrentTime;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
}

TEST(UninstallerDisplayTest, TheDialogShowsItsCaptionAndItsBarAdvancesAfterOk) {
  testing::VirtualDisplay server;
  if (!server.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::TempFolder install;
  install.Write("uninst.lst", "quest.exe\ndata1.arc\n@kve0000.cad\n");
  install.Write("quest.exe", "program");
  install.Write("data1.arc", "data");
  testing::TempFolder clone_folder;
  fs::copy_file(KVE_UNINSTALLER_PROGRAM, clone_folder.path() / "uninstaller");
  testing::GameFolder game;
  game.UseProgram((clone_folder.path() / "uninstaller").string());
  testing::EngineProcess clone =
      game.Start({"main", install.path().string()},
                 {{"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"}, {"LC_ALL", "C"}});

  const std::uint64_t window =
      server.WaitForViewableWindow("Brindlecove", std::chrono::seconds(60));
  ASSERT_NE(window, 0u) << clone.Output();
  std::optional<testing::WindowPixels> before;
  for (int i = 0; i < 50 && !before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    before = server.ReadWindowPixels(window);
  }
  ASSERT_TRUE(before);
  EXPECT_EQ(BarFill(*before), 0);
  EXPECT_TRUE(fs::exists(install.path() / "quest.exe"));

  PressEnter(server.name(), window);
  int fill = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && fill < 1000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (const std::optional<testing::WindowPixels> now = server.ReadWindowPixels(window)) {
      fill = BarFill(*now);
    }
  }
  clone.Signal(SIGTERM);
  const testing::EngineRun run = clone.Wait();
  EXPECT_GT(fill, 1000) << run.output;
  EXPECT_FALSE(fs::exists(install.path() / "quest.exe")) << run.output;
}

// The locks while the clone's dialog stays open: the installed uninstaller, started without
// arguments, hands over to its clone and ends; another process then sees the engine-running and
// uninstaller-running locks, a second start ends at once without a second clone, and once the
// dialog is closed both locks are gone.
TEST(UninstallerDisplayTest, AnotherProcessSeesTheClonesLocksWhileItsDialogIsOpen) {
  testing::VirtualDisplay server;
  if (!server.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::TempFolder install;
  install.Write("uninst.lst", "quest.exe\n");
  install.Write("quest.exe", "program");
  fs::copy_file(KVE_UNINSTALLER_PROGRAM, install.path() / "uninstaller");
  testing::GameFolder game;
  game.UseProgram((install.path() / "uninstaller").string());
  const fs::path runtime = game.home() / "runtime";
  testing::ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", runtime.string());
  const auto clones = [&runtime] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(runtime)) {
      if (fs::exists(entry.path() / "uninstaller")) ++count;
    }
    return count;
  };
  const testing::Environment display = {
      {"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"}, {"LC_ALL", "C"}};

  const testing::EngineRun starter = game.Run({}, display);
  ASSERT_EQ(starter.exit_code, 0) << starter.output;
  const std::uint64_t window =
      server.WaitForViewableWindow("Brindlecove", std::chrono::seconds(60));
  ASSERT_NE(window, 0u);
  const char* const locks[] = {"Quorvane for Brindlecove is executing.",
                               "Uninstaller for Brindlecove is executing."};
  for (const char* lock : locks) EXPECT_TRUE(platform::NamedLock::Exists(lock)) << lock;
  EXPECT_EQ(clones(), 1);

  const testing::EngineRun second = game.Run({}, display);
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(clones(), 1);
  EXPECT_TRUE(server.IsShown(window));
  for (const char* lock : locks) EXPECT_TRUE(platform::NamedLock::Exists(lock)) << lock;

  ASSERT_TRUE(server.RequestClose(window));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end &&
         (platform::NamedLock::Exists(locks[0]) || platform::NamedLock::Exists(locks[1]))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const char* lock : locks) EXPECT_FALSE(platform::NamedLock::Exists(lock)) << lock;
  EXPECT_TRUE(fs::exists(install.path() / "quest.exe"));
}

}  // namespace
}  // namespace kve
