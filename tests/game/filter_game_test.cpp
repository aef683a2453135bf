// The real engine program shows colour filters: a start program makes a background of one
// colour, darkens it with a filter of type 1 and colour 0, and fills a colour through a
// screen-size 8-bit mask with a second filter above it. The presented frame (saved as a picture
// at the end of a headless run, and read back from the X server under a virtual display) shows
// the filters' formulas. The inspector refuses the background and unknown handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/image_library_files.h"
#include "tests/support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kScreenWidth = 800;
constexpr std::int64_t kScreenHeight = 600;
constexpr std::uint32_t kBackground = 0x00406080;  // red 0x40, green 0x60, blue 0x80
constexpr std::int64_t kDarkenLevel = 64;
constexpr std::uint32_t kFillColour = 0x00FF0000;
constexpr std::int64_t kMaskValue = 0x80;
constexpr std::int64_t kFillLevel = 150;

void Graphics90(Script& s, std::uint8_t sub) { s.assembler().EmitGroup(0x90, sub); }

// Pushes the handle kept at results + offset.
void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// The background, the darkening filter and the masked fill; then the inspector's codes for the
// background and an unknown handle at results + 8 and + 12. With `forever` the script stays.
std::vector<std::uint8_t> FilteredScene(bool forever) {
  Script s;
  if (forever) s.Value(1), s.System(0x64);  // the main window shown
  s.Values({1, kScreenWidth, kScreenHeight, 1}), Graphics90(s, 0x11);
  s.Values({1, kBackground}), Graphics90(s, 0x13);
  s.Value(1), Graphics90(s, 0x40);
  s.Values({1, 1}), Graphics90(s, 0x4C);
  // The darkening filter: type 1, colour 0, no mask.
  Graphics90(s, 0x60), s.Keep(0);
  PushKept(s, 0), s.Values({1, 0, 0xFFFFFFFF, 0, kDarkenLevel, 10}), Graphics90(s, 0x66);
  PushKept(s, 0), s.Value(1), Graphics90(s, 0x64);
  // The masked fill: an 8-bit mask of the screen's size, one grey value throughout.
  s.Values({3, kScreenWidth, kScreenHeight, 3}), Graphics90(s, 0x11);
  s.Values({3, kMaskValue}), Graphics90(s, 0x13);
  Graphics90(s, 0x60), s.Keep(4);
  PushKept(s, 4), s.Values({0, kFillColour, 3, 0, kFillLevel, 20}), Graphics90(s, 0x66);
  PushKept(s, 4), s.Value(1), Graphics90(s, 0x64);
  // The inspector: 8 for the background, 7 for a handle that names nothing.
  s.Values({kResults + 16, 1, 0}), s.Text("bg"), s.assembler().EmitGroup(0xE0, 0x20), s.Keep(8);
  s.Values({kResults + 16, 1, 0x80000555}), s.Text("none"), s.assembler().EmitGroup(0xE0, 0x20);
  s.Keep(12);
  s.Text("info.bin"), s.Value(kResults), s.Value(16), s.System(0x32);
  // Frames pass while the first filter fades to the level it has.
  for (int i = 0; i < 2; ++i) {
    PushKept(s, 0), s.Values({kDarkenLevel, 100, 60, 0, 0}), Graphics90(s, 0x20);
  }
  if (forever) {
    const tools::Label loop = s.assembler().NewLabel();
    s.assembler().Bind(loop);
    s.assembler().Emit("jump", {loop});
  }
  return s.Image();
}

struct Rgb {
  int r, g, b;
};

// The filters' formulas on one channel: the subtraction of 255 x L / 256, then the fill's move
// from the colour toward that pixel by (weight >> 1) / 128, weight = m + 256 - 2 L at shift 0.
int Channel(int background, int fill) {
  const int darkened = std::max(0, background - ((255 * static_cast<int>(kDarkenLevel)) >> 8));
  const int weight = static_cast<int>(kMaskValue) + 256 - 2 * static_cast<int>(kFillLevel);
  return fill + (darkened - fill) * (weight >> 1) / 128;
}

Rgb Expected() { return {Channel(0x40, 0xFF), Channel(0x60, 0x00), Channel(0x80, 0x00)}; }

void ExpectNear(const Rgb& seen, const Rgb& expected, const char* where) {
  EXPECT_NEAR(seen.r, expected.r, 2) << where;
  EXPECT_NEAR(seen.g, expected.g, 2) << where;
  EXPECT_NEAR(seen.b, expected.b, 2) << where;
}

TEST(FilterGameTest, FiltersDarkenAndFillThroughAMaskOnTheFrame) {
  testing::GameFolder game;
  game.Write("launcher._vk", FilteredScene(false));
  const std::filesystem::path shot = game.path() / "frame.png";
  const testing::EngineRun run = game.RunGame({{"KVE_SCREENSHOT", shot.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "info.bin");
  ASSERT_EQ(words.size(), 4u) << run.output;
  EXPECT_NE(words[0], words[1]);  // two filters
  EXPECT_EQ(words[2], 8u);        // the background is no sprite or window
  EXPECT_EQ(words[3], 7u);        // nothing has the handle

  std::ifstream file(shot, std::ios::binary);
  ASSERT_TRUE(file) << run.output;
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
  const testing::LibraryImage frame = testing::ReadPngWithLibrary(png);
  ASSERT_EQ(frame.width, static_cast<std::uint32_t>(kScreenWidth));
  ASSERT_GE(frame.channels, 3u);
  for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{400u, 300u}, std::pair{799u, 599u}}) {
    const std::size_t at = (std::size_t{y} * frame.width + x) * frame.channels;
    ExpectNear({frame.samples[at], frame.samples[at + 1], frame.samples[at + 2]}, Expected(),
               "frame");
  }
}

// The main window: the one whose title starts with the engine's name.
std::optional<Window> FindEngineWindow(Display* display) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::vector<Window> pending = {DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &value) == Success &&
        value != nullptr) {
      const bool engine =
          std::string(reinterpret_cast<char*>(value), count).rfind("Palmivert", 0) == 0;
      XFree(value);
      if (engine) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &child_count)) {
      pending.insert(pending.end(), children, children + child_count);
      if (children != nullptr) XFree(children);
    }
  }
  return std::nullopt;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The pixel at the middle of the window as the X server holds it.
std::optional<Rgb> ReadMiddle(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 2) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return Rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
             static_cast<int>(pixel & 0xFF)};
}

TEST(FilterGameTest, TheFilteredFrameIsReadBackFromTheXServer) {
  testing::VirtualDisplay x;
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", FilteredScene(true));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", x.name()}, {"SDL_VIDEODRIVER", "x11"}});
  ASSERT_TRUE(engine.started());
  Display* display = XOpenDisplay(x.name().c_str());
  ASSERT_NE(display, nullptr);
  const auto previous = XSetErrorHandler(IgnoreErrors);
  const Rgb expected = Expected();
  std::optional<Rgb> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (const std::optional<Window> window = FindEngineWindow(display)) {
      seen = ReadMiddle(display, *window);
      if (seen && std::abs(seen->r - expected.r) <= 2 && std::abs(seen->g - expected.g) <= 2 &&
          std::abs(seen->b - expected.b) <= 2)
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  ASSERT_TRUE(seen) << engine.Output();
  ExpectNear(*seen, expected, "window");
}

}  // namespace
}  // namespace kve
