// The installation's progress dialog on a real display: the real engine under a virtual X
// display (Xvfb) installs two parts with $80F2, the second on a disc that is not there. The
// dialog's window, found by its caption, is read back from the X server: its part bar is empty
// while the first part is copied and half full once the installation waits for the second disc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/path.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include "tests/game/x_window_titles.h"
// After Xlib.h: the image accessors.
#include <X11/Xutil.h>

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr const char* kCaption = "Quorvane Integrated Installer";

std::vector<std::uint8_t> DialogInstallProgram(const std::string& target) {
  Script s;
  s.Text("big.arc"), s.Keep(0x100);
  s.Text("second.arc"), s.Keep(0x104);
  s.Value(0), s.Keep(0x108);
  s.Value(1), s.Keep(0x110), s.Value(1), s.Keep(0x114);  // one part on each disc
  s.Text("disc1.mrk"), s.Keep(0x120), s.Text("disc2.mrk"), s.Keep(0x124);
  s.Text("Insert disc 2"), s.Keep(0x130), s.Text("Insert disc 2"), s.Keep(0x134);
  s.Text(target), s.Value(0), s.Value(kResults + 0x100), s.Value(2);
  s.Value(kResults + 0x110), s.Value(kResults + 0x120), s.Value(kResults + 0x130);
  s.Value(0), s.Value(0), s.Text("Maker"), s.Text("Quest"), s.Value(0), s.Value(0), s.Value(1);
  s.System(0xF2), s.Keep(0);
  return s.Image();
}

std::optional<Window> FindWindowTitled(Display* display, const std::string& title) {
  const auto previous_handler = XSetErrorHandler(testing::IgnoreVanishedWindow);
  std::optional<Window> found;
  std::vector<Window> pending = {DefaultRootWindow(display)};
  while (!pending.empty() && !found) {
    const Window window = pending.back();
    pending.pop_back();
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      if (title == name) found = window;
      XFree(name);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
      pending.insert(pending.end(), children, children + count);
      if (children != nullptr) XFree(children);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  return found;
}

// Pixels of the bar's fill (a saturated orange-yellow) in the part bar's rows, read from the
// server; nullopt when the window cannot be read.
std::optional<int> PartBarFill(Display* display, Window window) {
  const auto previous_handler = XSetErrorHandler(testing::IgnoreVanishedWindow);
  XImage* image = XGetImage(display, window, 16, 72, 348, 14, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  if (image == nullptr) return std::nullopt;
  int filled = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = static_cast<int>((pixel >> 16) & 0xFF);
      const int g = static_cast<int>((pixel >> 8) & 0xFF);
      const int b = static_cast<int>(pixel & 0xFF);
      if (r > 180 && g > 120 && b < 80) ++filled;
    }
  }
  XDestroyImage(image);
  return filled;
}

TEST(InstallerDisplayTest, ProgressDialogShowsItsCaptionAndPartBar) {
  testing::VirtualDisplay server;
  if (!server.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("big.arc", std::string(64 << 20, 'k'));
  game.Write("disc1.mrk", "disc");
  testing::TempFolder targets;
  game.Write("launcher._vk",
             DialogInstallProgram(platform::PosixToEnginePath((targets.path() / "Q").string())));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", server.name()}, {"SDL_VIDEODRIVER", "x11"}});
  Display* display = testing::OpenDisplayToLook(server.name());
  ASSERT_NE(display, nullptr);
  std::optional<Window> dialog;
  std::optional<int> first_fill;
  std::optional<int> waiting_fill;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < end && waitpid(engine.pid(), nullptr, WNOHANG) == 0) {
    // Found again each time: a window of that name that cannot be read yet is passed by.
    if (std::optional<Window> found = FindWindowTitled(display, kCaption)) dialog = found;
    if (dialog) {
      const std::optional<int> fill = PartBarFill(display, *dialog);
      if (fill && !first_fill) first_fill = fill;
      // The first of the two parts is in (the second disc is then asked for).
      if (fill && *fill > 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        waiting_fill = PartBarFill(display, *dialog);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(display);
  engine.Signal(SIGTERM);
  const testing::EngineRun run = engine.Wait();
  ASSERT_TRUE(dialog) << run.output;
  ASSERT_TRUE(first_fill) << run.output;
  ASSERT_TRUE(waiting_fill) << run.output;
  EXPECT_EQ(*first_fill, 0) << run.output;
  // Half of the bar's 348 x 14 pixels, give or take its frame.
  EXPECT_GT(*waiting_fill, 348 * 14 / 2 - 400) << run.output;
  EXPECT_LT(*waiting_fill, 348 * 14 / 2 + 400) << run.output;
  // The quit answered the prompt and rolled the installation back.
  EXPECT_FALSE(std::filesystem::exists(targets.path() / "Q" / "big.arc"));
}

}  // namespace
}  // namespace kve
