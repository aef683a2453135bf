// A logical sprite moved along a path by the real engine: under the playback program's clock the
// frame a second into a two-second move out and back shows the sprite at the far end of its
// path, and the frames before and after show it at its start; on a real X display the main
// window, read back from the X server once the move has ended, shows it where its path ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tests/support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xutil.h>

#include "tests/game/x_window_titles.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::Script;

constexpr std::int64_t kScreenWidth = 800;
constexpr std::int64_t kScreenHeight = 600;
constexpr std::int64_t kSpriteSize = 16;
constexpr std::int64_t kStartX = -300;  // logical pixels about the screen's middle
constexpr std::int64_t kStartY = -100;
constexpr std::int64_t kPathPoints = 64;  // where the path's records are kept

void Graphics90(Script& s, std::uint8_t sub) { s.assembler().EmitGroup(0x90, sub); }

void PushSprite(Script& s) {
  s.Value(kResults);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// The main window shown, blue, with a red logical sprite at the start, moved through the points
// (logical pixels) over the duration; then the script holds the last frame for a second, or for
// ever.
std::vector<std::uint8_t> MoveScript(const std::vector<std::int64_t>& xs, std::int64_t duration,
                                     bool hold_for_ever) {
  Script s;
  s.Value(1), s.System(0x64);  // the main window shown
  s.Values({1, kScreenWidth, kScreenHeight, 1}), Graphics90(s, 0x11);
  s.Values({1, 0x000000FF}), Graphics90(s, 0x13);
  s.Value(1), Graphics90(s, 0x40);
  s.Values({1, 1}), Graphics90(s, 0x4C);
  s.Values({2, kSpriteSize, kSpriteSize, 1}), Graphics90(s, 0x11);
  s.Values({2, 0x00FF0000}), Graphics90(s, 0x13);
  Graphics90(s, 0x50), s.Keep(0);
  // Logical position, bitmap 2 alone, no drive, centre (0, 0), angle 0, projection scale 30, no
  // perspective positioning, interpolated, drawn opaque (mode 1, transparency 0), priority 0.
  PushSprite(s);
  s.Values({kStartX << 16, kStartY << 16, 0, 2, -1, 0, -1, 0, 0, 0, 30, 0, 1, 1, 0, 0});
  Graphics90(s, 0x5C);
  PushSprite(s), s.Value(1), Graphics90(s, 0x54);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const std::int64_t at = kPathPoints + static_cast<std::int64_t>(i) * 16;
    s.Value(xs[i] << 16), s.Keep(at);
    s.Value(kStartY << 16), s.Keep(at + 4);
    s.Value(0), s.Keep(at + 8);
  }
  // Linear position curve, the level kept, the parameter unapplied, 60 steps a second.
  PushSprite(s);
  s.Values({static_cast<std::int64_t>(xs.size()), kResults + kPathPoints, 0, 0, 0, -1, duration, 60,
            0, 0, 0});
  Graphics90(s, 0x29);
  if (hold_for_ever) {
    const tools::Label loop = s.assembler().NewLabel();
    s.assembler().Bind(loop);
    s.assembler().Emit("jump", {loop});
  } else {
    PushSprite(s), s.Values({0, 1000, 60, 0, 0}), Graphics90(s, 0x20);
  }
  return s.Image();
}

// The left edge of the red sprite on the row through its middle, or -1.
template <typename Red>
std::int64_t SpriteLeft(std::uint32_t width, Red&& red) {
  for (std::uint32_t x = 0; x < width; ++x) {
    if (red(x)) return x;
  }
  return -1;
}

std::int64_t SpriteLeftInShot(const fs::path& shot) {
  std::ifstream file(shot, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  if (png.empty()) return -2;
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  const std::uint32_t row = static_cast<std::uint32_t>(kScreenHeight / 2 + kStartY + 8);
  return SpriteLeft(frame.width, [&](std::uint32_t x) {
    const std::size_t at = (std::size_t{row} * frame.width + x) * frame.channels;
    return frame.samples[at] > 200 && frame.samples[at + 2] < 50;
  });
}

TEST(SplineMoveGameTest, TheSpriteReachesTheFarEndOfItsPathHalfWay) {
  testing::GameFolder game;
  game.UseProgram(KVE_PLAYBACK_PROGRAM);
  game.Write("launcher._vk", MoveScript({kStartX + 400, kStartX}, 2000, false));
  const fs::path shots = game.path();
  std::ostringstream playback;
  // The move starts in the first frame: a second is 60 frames on.
  for (const char* name : {"1 start", "61 apex", "150 end"}) {
    std::istringstream words(name);
    std::string frame, label;
    words >> frame >> label;
    playback << frame << " shot " << (shots / (label + ".png")).string() << "\n";
  }
  const fs::path script = game.Write("playback.txt", playback.str());
  testing::EngineProcess engine =
      game.Start({game.path().string() + "/"}, {{"KVE_PLAYBACK", script.string()}});
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::int64_t start = SpriteLeftInShot(shots / "start.png");
  ASSERT_GE(start, 0) << run.output;
  EXPECT_EQ(start, kScreenWidth / 2 + kStartX);
  EXPECT_NEAR(SpriteLeftInShot(shots / "apex.png"), start + 400, 4);
  EXPECT_EQ(SpriteLeftInShot(shots / "end.png"), start);
}

// The sprite's left edge in the window as the X server holds its pixels, or -1.
std::int64_t SpriteLeftInWindow(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
      attributes.width < kScreenWidth || attributes.height < kScreenHeight) {
    return -1;
  }
  // The window may still go meanwhile: that request fails, and the test tries again.
  const auto previous_handler = XSetErrorHandler(testing::IgnoreVanishedWindow);
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  if (image == nullptr) return -1;
  const int row = static_cast<int>(kScreenHeight / 2 + kStartY + 8);
  const std::int64_t left = SpriteLeft(attributes.width, [&](std::uint32_t x) {
    const unsigned long pixel = XGetPixel(image, static_cast<int>(x), row);
    return ((pixel >> 16) & 0xFF) > 200 && (pixel & 0xFF) < 50;
  });
  XDestroyImage(image);
  return left;
}

TEST(SplineMoveGameTest, TheWindowShowsTheSpriteWhereItsPathEnds) {
  testing::VirtualDisplay virtual_display;
  if (!virtual_display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", MoveScript({kStartX + 200}, 300, true));
  testing::EngineProcess engine = game.Start(
      {game.path().string()}, {{"DISPLAY", virtual_display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  Display* display = testing::OpenDisplayToLook(virtual_display.name());
  ASSERT_NE(display, nullptr);
  const std::int64_t expected = kScreenWidth / 2 + kStartX + 200;
  std::int64_t left = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (left != expected && std::chrono::steady_clock::now() < end &&
         waitpid(engine.pid(), nullptr, WNOHANG) == 0) {
    if (const Window window = testing::FindWindowTitled(display, "Palmivert - Quorvane")) {
      left = SpriteLeftInWindow(display, window);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  EXPECT_EQ(left, expected) << engine.Output();
}

}  // namespace
}  // namespace kve
