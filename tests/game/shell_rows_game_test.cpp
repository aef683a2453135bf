// Group $B0 in the real engine program. Headless, the message boxes answer with their default
// buttons and the font table gives its numbers; on a virtual X display, a bitmap drawn straight
// onto the main window, and one drawn into a child window, show in the pixels the X server holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kFirstChildWindow = -134217728;  // 0xF8000000

void B0(Script& s, std::uint8_t sub) { s.Graphics(0xB0, sub); }

std::vector<std::uint8_t> BoxesAndFontsProgram() {
  Script s;
  s.Text("確認"), B0(s, 0x83);
  s.Text("続けますか?"), s.Value(1), B0(s, 0x81), s.Keep(0);             // Yes: 1
  s.Text("やめますか?"), s.Value(0), B0(s, 0x81), s.Keep(4);             // No: 0
  s.Text("保存しますか?"), s.Values({1, 1}), B0(s, 0x82), s.Keep(8);     // OK: 1
  s.Text("上書きしますか?"), s.Values({1, 0}), B0(s, 0x82), s.Keep(12);  // Cancel: 0
  s.Text("KVE Game Face"), B0(s, 0xC0), s.Keep(16);                      // 2
  s.Text("KVE Other Face"), s.Value(1), B0(s, 0xC1), s.Keep(20);         // 3
  B0(s, 0xCF);                                                           // the two defaults
  s.Text("KVE Other Face"), B0(s, 0xC0), s.Keep(24);                     // 2
  // Text drawn into a child window: the width it took.
  s.Value(0), s.Values({0, 0, 64, 48}), B0(s, 0x10), s.Keep(28);
  s.Value(kFirstChildWindow), s.Values({0, 0}), s.Text("Wide text"),
      s.Values({0, 16, 100, 0, 1, 0x00FFFFFF}), B0(s, 0x1A), s.Keep(32);
  s.Text("boxes.bin"), s.Value(kResults), s.Value(36), s.System(0x32);
  return s.Image();
}

TEST(ShellRowsGameTest, BoxesTakeTheirDefaultButtonsAndTheFontTableCounts) {
  testing::GameFolder game;
  game.Write("launcher._vk", BoxesAndFontsProgram());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "boxes.bin");
  ASSERT_EQ(words.size(), 9u) << run.output;
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 7),
            (std::vector<std::uint32_t>{1, 0, 1, 0, 2, 3, 2}));
  EXPECT_EQ(words[7], 0xF8000000u);
  // Nine characters of a 16-pixel proportional face: wider than a few, narrower than the window.
  EXPECT_GT(words[8], 40u);
  EXPECT_LT(words[8], 200u);
  // The boxes under the script's caption, as the responder wrote them.
  EXPECT_NE(run.output.find("[確認] 続けますか?"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[確認] 上書きしますか?"), std::string::npos) << run.output;
}

constexpr std::int64_t kSide = 16;
constexpr std::int64_t kMainX = 100;
constexpr std::int64_t kMainY = 120;
constexpr std::int64_t kChildX = 8;
constexpr std::int64_t kChildY = 12;

// A red bitmap drawn onto the main window and into a child window, again every tenth of a second
// (a present of the scene may cover the main window's between two draws).
std::vector<std::uint8_t> DrawingProgram() {
  Script s;
  s.Value(1), s.System(0x64);
  s.Values({1, kSide, kSide, 1}), s.Graphics(0x90, 0x11);
  s.Values({1, 0x00FF0000}), s.Graphics(0x90, 0x13);
  s.Text("KVE Child"), s.Values({40, 40, 64, 48}), B0(s, 0x10), s.Keep(0);
  s.Values({kFirstChildWindow, 1}), B0(s, 0x14);
  const tools::Label loop = s.assembler().NewLabel();
  s.assembler().Bind(loop);
  s.Values({kMainX, kMainY, 1}), B0(s, 0x00);
  s.Values({kFirstChildWindow, kChildX, kChildY, 1, 0, 256}), B0(s, 0x19);
  s.Values({100, 0, 0}), s.System(0x5C);
  s.assembler().Emit("jump", {loop});
  return s.Image();
}

bool IsRed(const testing::WindowPixels& pixels, std::int64_t x, std::int64_t y) {
  if (x >= pixels.width || y >= pixels.height) return false;
  const std::size_t at = (static_cast<std::size_t>(y) * pixels.width + x) * 3;
  return pixels.rgb[at] > 200 && pixels.rgb[at + 1] < 50 && pixels.rgb[at + 2] < 50;
}

// Waits until the window shows red at the point (true), or the deadline passes.
bool ShowsRedAt(const testing::VirtualDisplay& display, const std::string& title, std::int64_t x,
                std::int64_t y) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    const std::uint64_t window = display.WaitForViewableWindow(title, std::chrono::seconds(5));
    if (window != 0) {
      const std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(window);
      if (pixels && IsRed(*pixels, x, y)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ShellRowsGameTest, BitmapsDrawnOntoTheWindowsShowOnTheXServer) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", DrawingProgram());
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  EXPECT_TRUE(ShowsRedAt(display, "KVE Child", kChildX + kSide / 2, kChildY + kSide / 2))
      << engine.Output() << game.ErrorReport();
  EXPECT_TRUE(ShowsRedAt(display, "Palmivert", kMainX + kSide / 2, kMainY + kSide / 2))
      << engine.Output();
  // Beside the bitmap, nothing red.
  const std::uint64_t child = display.WaitForViewableWindow("KVE Child", std::chrono::seconds(5));
  const std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(child);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_FALSE(IsRed(*pixels, kChildX + kSide + 4, kChildY + kSide / 2));
}

}  // namespace
}  // namespace kve
