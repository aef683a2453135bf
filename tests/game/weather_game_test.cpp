// Snow, rain, splines and a sound-bank index in the real engine. A start program shows one snow
// particle of a particle screen whose near layer lies between two sprites, and rain whose drops
// all fall in one column; it keeps a spline and reads an index file, showing their values in
// message boxes. Under the playback program's clock the frame shows the particle where the
// projection puts it, the layer between the sprites and the rain in its column only; at its own
// clock the engine ends without an error report; on a real X display (without the boxes) the main
// window, read back from the X server, shows the same scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
// The particle stands where the camera looks: at the projection centre, 8 x 8.
constexpr std::int64_t kCentreX = 400;
constexpr std::int64_t kCentreY = 300;
// The rain's drops fall at x 0, depth 500, seen from x -1000 at projection 100: column 600.
constexpr std::int64_t kRainColumn = 600;

void Group(Script& s, std::uint8_t group, std::uint8_t sub) { s.assembler().EmitGroup(group, sub); }

void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

void ShowKept(Script& s, std::int64_t offset) {
  PushKept(s, offset);
  s.assembler().Emit("debug_number");
}

void ShowResult(Script& s) { s.assembler().Emit("debug_number"); }

std::string IndexFile() {
  std::string image(288 + 8, '\0');
  std::memcpy(image.data(), "kxef    ", 8);
  const std::uint32_t words[] = {2, 77};
  std::memcpy(image.data() + 20, words, 8);
  const std::uint32_t offsets[] = {0x10, 0x20};
  std::memcpy(image.data() + 288, offsets, 8);
  return image;
}

void Sprite(Script& s, std::int64_t keep, std::int64_t bitmap, std::int64_t x, std::int64_t y,
            std::int64_t priority) {
  Group(s, 0x90, 0x50), s.Keep(keep);
  PushKept(s, keep), s.Values({x, y, bitmap, 1, 0, priority}), Group(s, 0x90, 0x56);
  PushKept(s, keep), s.Value(1), Group(s, 0x90, 0x54);
}

// A spline and the sound bank's index, their values shown in message boxes.
void ShowValues(Script& s) {
  // A spline from (0, 0, 0) to (100, -50, 7) over a second, read half-way.
  Group(s, 0xC0, 0xC0), s.Keep(24);
  for (const auto& [at, value] :
       {std::pair{256, 0}, {260, 0}, {264, 0}, {272, 100}, {276, -50}, {280, 7}}) {
    s.Value(value), s.Keep(at);
  }
  PushKept(s, 24), s.Values({2, kResults + 256, 1000}), Group(s, 0xC0, 0xC2), ShowResult(s);
  s.Value(kResults + 300), PushKept(s, 24), s.Value(500), Group(s, 0xC0, 0xC3), ShowResult(s);
  ShowKept(s, 300), ShowKept(s, 304), ShowKept(s, 308);
  // The sound bank's index: its count, then the pairs.
  s.Values({kResults + 320, kResults + 316, 0}), s.Text("bank.kxef"), s.Value(0x1000);
  Group(s, 0xC0, 0xF0), ShowResult(s);
  ShowKept(s, 316), ShowKept(s, 320), ShowKept(s, 324), ShowKept(s, 328), ShowKept(s, 332);
}

std::vector<std::uint8_t> WeatherScript(bool forever) {
  Script s;
  s.Value(1), s.System(0x64);  // the main window shown
  s.Values({1, kScreenWidth, kScreenHeight, 1}), Group(s, 0x90, 0x11);
  s.Values({1, 0}), Group(s, 0x90, 0x13);
  s.Value(1), Group(s, 0x90, 0x40);
  s.Values({1, 1}), Group(s, 0x90, 0x4C);
  // The snow picture (white, opaque) and two sprites: green beneath the near layer, red above.
  s.Values({2, 8, 8, 2}), Group(s, 0x90, 0x11);
  s.Values({2, 0xFFFFFFFF}), Group(s, 0x90, 0x13);
  s.Values({3, 16, 16, 1}), Group(s, 0x90, 0x11);
  s.Values({3, 0x0000FF00}), Group(s, 0x90, 0x13);
  s.Values({4, 4, 4, 1}), Group(s, 0x90, 0x11);
  s.Values({4, 0x00FF0000}), Group(s, 0x90, 0x13);
  Sprite(s, 0, 3, kCentreX - 8, kCentreY - 8, 12);
  Sprite(s, 4, 4, kCentreX - 2, kCentreY - 2, 20);

  // One snow particle, standing at the camera's height: pattern 0 with no ranges or speeds.
  s.Values({kScreenWidth, kScreenHeight}), Group(s, 0xC0, 0x00), s.Keep(16);
  s.Values({0, 2}), Group(s, 0xC0, 0x24);
  s.Value(0), s.Keep(200);  // the wind factor's record
  s.Values({0, 0, 100 << 16, 0, 0, 0, 0, 0, 0, 0, kResults + 200}), Group(s, 0xC0, 0x25);
  PushKept(s, 16), s.Values({0, 100 << 16, 0, 0, 0, 0, 1, kCentreX, kCentreY});
  Group(s, 0xC0, 0x0B);
  // Two layers: the near one 5 priorities above the screen's 10, the far one at 10.
  s.Value(10), s.Keep(208), s.Value(10), s.Keep(212), s.Value(5), s.Keep(216), s.Value(0);
  s.Keep(220);
  PushKept(s, 16), s.Values({2, kResults + 208, kResults + 216}), Group(s, 0xC0, 0x06);
  PushKept(s, 16), s.Values({0, 0, 0, 0, 10}), Group(s, 0xC0, 0x05);
  PushKept(s, 16), s.Value(1), Group(s, 0xC0, 0x04);
  PushKept(s, 16), s.Values({0, 1, 1000}), Group(s, 0xC0, 0x20);
  PushKept(s, 16), s.Value(10), Group(s, 0xC0, 0x09);

  // Rain in one column.
  s.Values({kScreenWidth, kScreenHeight}), Group(s, 0xC0, 0x40), s.Keep(20);
  PushKept(s, 20), s.Values({0, 0, 500, 1, 4000, 501}), Group(s, 0xC0, 0x46);
  PushKept(s, 20), s.Value(0xFF00FFFF), Group(s, 0xC0, 0x49);
  PushKept(s, 20), s.Values({-1000, 0, 0}), Group(s, 0xC0, 0x4C);
  PushKept(s, 20), s.Values({0, 0, 0, 0, 30}), Group(s, 0xC0, 0x45);
  PushKept(s, 20), s.Value(1), Group(s, 0xC0, 0x44);
  s.Values({1, 60}), Group(s, 0xC0, 0x4F);
  PushKept(s, 20), s.Value(0), Group(s, 0xC0, 0x42);

  // On a real display the boxes would wait for a click.
  if (!forever) ShowValues(s);
  if (forever) {
    const tools::Label loop = s.assembler().NewLabel();
    s.assembler().Bind(loop);
    s.assembler().Emit("jump", {loop});
  } else {
    s.Values({1000, 0, 0}), s.System(0x5C);
  }
  return s.Image();
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// What the checks read: a pixel of the frame.
using PixelSource = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

bool IsRain(const Rgb& c) { return c.r < 50 && c.g > 200 && c.b > 200; }

// The scene's checks; empty when it is all there.
std::string SceneProblems(const PixelSource& at) {
  std::string problems;
  auto expect = [&](std::uint32_t x, std::uint32_t y, Rgb colour, const char* what) {
    const Rgb seen = at(x, y);
    if (!(seen == colour)) {
      problems += std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) +
                  " is " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," +
                  std::to_string(seen.b) + "\n";
    }
  };
  expect(kCentreX - 4, kCentreY - 4, kWhite, "the particle over the green sprite");
  expect(kCentreX + 3, kCentreY + 3, kWhite, "the particle's far corner");
  expect(kCentreX - 5, kCentreY, kGreen, "the green sprite beside the particle");
  expect(kCentreX, kCentreY, kRed, "the red sprite over the particle");
  expect(kCentreX + 20, kCentreY, kBlack, "the background");
  int rain_rows = 0;
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    for (std::uint32_t x = kRainColumn - 40; x <= kRainColumn + 40; ++x) {
      if (!IsRain(at(x, y))) continue;
      if (x != kRainColumn) problems += "rain at " + std::to_string(x) + "\n";
      ++rain_rows;
    }
  }
  if (rain_rows == 0) problems += "no rain in its column\n";
  return problems;
}

TEST(WeatherGameTest, PlaybackShowsSnowRainAndTheirValues) {
  testing::GameFolder game;
  game.UseProgram(KVE_PLAYBACK_PROGRAM);
  game.Write("launcher._vk", WeatherScript(false));
  game.Write("bank.kxef", IndexFile());
  const fs::path shot = game.path() / "weather.png";
  const fs::path script = game.Write("playback.txt", "40 shot " + shot.string() + "\n");
  testing::EngineProcess engine =
      game.Start({game.path().string() + "/"}, {{"KVE_PLAYBACK", script.string()}});
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  // The spline half-way and the index's pairs, each in its box.
  std::size_t from = 0;
  for (const char* value :
       {"Number : 0 ", "Number : 0 ", "Number : 50 ", "Number : -25 ", "Number : 3 ", "Number : 0 ",
        "Number : 2 ", "Number : 4112 ", "Number : 77 ", "Number : 4128 ", "Number : 77 "}) {
    from = run.output.find(value, from);
    ASSERT_NE(from, std::string::npos) << value << "\n" << run.output;
    ++from;
  }
  std::ifstream file(shot, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  ASSERT_FALSE(png.empty()) << run.output;
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(kScreenWidth)) << run.output;
  EXPECT_EQ(SceneProblems([&](std::uint32_t x, std::uint32_t y) {
              const std::size_t i = (std::size_t{y} * frame.width + x) * frame.channels;
              return Rgb{frame.samples[i], frame.samples[i + 1], frame.samples[i + 2]};
            }),
            "");
}

TEST(WeatherGameTest, TheEngineAtItsOwnClockEndsWithoutAnErrorReport) {
  testing::GameFolder game;
  game.Write("launcher._vk", WeatherScript(false));
  game.Write("bank.kxef", IndexFile());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_NE(run.output.find("Number : 4128 "), std::string::npos) << run.output;
}

TEST(WeatherGameTest, TheWindowShowsTheSnowAndTheRainColumn) {
  testing::VirtualDisplay virtual_display;
  if (!virtual_display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", WeatherScript(true));
  game.Write("bank.kxef", IndexFile());
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", virtual_display.name()},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"LSAN_OPTIONS", "detect_leaks=0"}});
  Display* display = testing::OpenDisplayToLook(virtual_display.name());
  ASSERT_NE(display, nullptr);
  std::string problems = "no window";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!problems.empty() && std::chrono::steady_clock::now() < end &&
         waitpid(engine.pid(), nullptr, WNOHANG) == 0) {
    const Window window = testing::FindWindowTitled(display, "Palmivert - Quorvane");
    XWindowAttributes attributes;
    if (window != 0 && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && attributes.width >= kScreenWidth &&
        attributes.height >= kScreenHeight) {
      const auto previous = XSetErrorHandler(testing::IgnoreVanishedWindow);
      XImage* image =
          XGetImage(display, window, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
      XSync(display, False);
      XSetErrorHandler(previous);
      if (image != nullptr) {
        problems = SceneProblems([&](std::uint32_t x, std::uint32_t y) {
          const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
          return Rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                     static_cast<int>(pixel & 0xFF)};
        });
        XDestroyImage(image);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  EXPECT_EQ(problems, "") << engine.Output();
}

}  // namespace
}  // namespace kve
