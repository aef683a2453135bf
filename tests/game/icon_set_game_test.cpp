// The real engine program runs a script that lays three icons out in a window as a plain icon set
// in keyboard mode and plays the player from a child thread: the next-unit key and the decide key
// also answer the extra mouse buttons, which the click instruction presses through the main
// window's message path. The selection moves, the window is captured, a message pauses the set
// so that a decision waits, and setting the set active again lets the decision end it. The test
// reads the results the script wrote and the captured window. On a virtual X display the same set
// is shown in the main window, whose pixels the test reads from the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "tests/game/captured_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::uint32_t kWindow = 0xB0000000;
constexpr std::int32_t kWidth = 128;
constexpr std::int32_t kHeight = 64;
constexpr std::uint32_t kFill = 0xFF203040;
constexpr std::uint32_t kNormal = 0xFF0000C0;
constexpr std::uint32_t kSelected = 0xFF00C000;
constexpr std::uint32_t kSide = 16;
constexpr std::int32_t kUnitX[] = {40, 60, 80};
constexpr std::int32_t kUnitY = 30;
constexpr std::uint32_t kX1 = 5;  // the extra mouse buttons' virtual keys
constexpr std::uint32_t kX2 = 6;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Save-data offsets (from kResults). The results file holds the first 16 words.
constexpr std::int64_t kSetupResult = 0x00;
constexpr std::int64_t kPausedState = 0x04;  // running while paused
constexpr std::int64_t kState = 0x08;        // 6 words after the decision
constexpr std::int64_t kEvents = 0x20;       // two events of 3 words
constexpr std::int64_t kId = 0x40;
constexpr std::int64_t kScratch = 0x44;
constexpr std::int64_t kSelection = 0x48;
constexpr std::int64_t kKeyList = 0x50;
constexpr std::int64_t kMessage = 0x60;
constexpr std::int64_t kSetup = 0x80;  // 8 words
constexpr std::int64_t kGroup = 0xA0;  // 13 words
constexpr std::int64_t kUnits = 0xE0;  // 3 x 15 words
constexpr std::int64_t kPixels = 0x200;
constexpr std::int64_t kFrame = 0x1000;
constexpr std::int64_t kFrameBytes = 0x5000;

void Words(Script& s, std::int64_t offset, const std::vector<std::uint32_t>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) s.Value(words[i]), s.Keep(offset + 4 * i);
}

// Ends the thread's turn until the word at the offset, refreshed by the row, equals the value.
void WaitForWord(Script& s, std::uint8_t sub, std::int64_t offset, std::uint32_t value) {
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + offset), s.Value(kResults + kId);
  a.Emit("load", {std::int64_t{2}});
  s.Graphics(0x90, sub), s.Keep(kScratch);
  s.Value(kResults + offset);
  a.Emit("load", {std::int64_t{2}});
  s.Value(value);
  a.Emit("sub");
  a.Emit("branch_if_to", {std::int64_t{0}, wait});
}

// On a real display the main window is shown, the window stands at (kShownX, kShownY) of the
// screen and the script holds the frame after the selection moved for ever.
constexpr std::int32_t kShownX = 100;
constexpr std::int32_t kShownY = 120;

std::vector<std::uint8_t> IconSetScript(bool shown) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  if (shown) {
    s.Value(1), s.System(0x64);                // the main window shown
    s.Values({1, 0}), s.Graphics(0x90, 0x0C);  // window objects drawn, unfaded
  }
  // Bitmap 1 the normal image, 2 the selected one, 16 x 16 of one colour each.
  const std::uint32_t colours[] = {kNormal, kSelected};
  for (std::uint32_t b = 0; b < 2; ++b) {
    for (std::uint32_t i = 0; i < kSide * kSide; ++i) s.Value(colours[b]), s.Keep(kPixels + 4 * i);
    s.Values({1 + b, kSide, kSide, 2}), s.Graphics(0x90, 0x11);
    s.Values({1 + b, kSide, kSide, 2, kResults + kPixels}), s.Graphics(0x90, 0x14);
  }
  s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80), s.Keep(kScratch);
  s.Values({kWindow, 1}), s.Graphics(0x90, 0x84);
  s.Values({kWindow, shown ? kShownX : 0, shown ? kShownY : 0, 0, 0, 0, 10}),
      s.Graphics(0x90, 0x85);
  s.Values({kWindow, 1}), s.Graphics(0x92, 0x88);
  s.Values({kWindow, kFill}), s.Graphics(0x92, 0x8A);
  // Down (next unit in focus mode 1) also on X1, enter (decide) also on X2.
  Words(s, kKeyList, {40, kX1, 0});
  s.Values({0x2000, kResults + kKeyList}), s.System(0x1B);
  Words(s, kKeyList, {13, kX2, 0});
  s.Values({0x100, kResults + kKeyList}), s.System(0x1B);

  // One group of three units in a row, unit 0 selected; keyboard mode, focus mode 1.
  Words(s, kSetup, {1, kResults + kGroup, 0, 1, 0, 0, 1, 0});
  Words(s, kGroup,
        {3 | (3u << 16), kResults + kUnits, 0, 1, 0, 0, kNone, 0, 0, kNone, 0, 0, kNone});
  for (std::uint32_t u = 0; u < 3; ++u) {
    Words(s, kUnits + 60 * u,
          {1, static_cast<std::uint32_t>(kUnitX[u]), kUnitY, 1, 2, kNone, kNone, 0, 0, kNone, 0, 0,
           kNone, 0, 0});
  }
  s.Value(kWindow), s.Graphics(0x90, 0xB8), s.Keep(kId);
  s.Value(kResults + kId);
  a.Emit("load", {std::int64_t{2}});
  s.Value(kResults + kSetup), s.Graphics(0x90, 0xBA), s.Keep(kSetupResult);

  // The next unit by key: the selection moves to unit 1.
  s.Value(kX1), s.System81(0x1E), s.Keep(kScratch);
  WaitForWord(s, 0xBE, kSelection, 1);
  if (shown) {
    const tools::Label hold = a.NewLabel();
    a.Bind(hold);
    s.System(0x5F);
    a.Emit("jump", {hold});
  }
  s.Values({9, kWindow}), s.Graphics(0x90, 0x83);
  s.Values({kResults + kFrame + 4, kResults + kFrame, 9, 0, 0}), s.Graphics(0x90, 0xCE);
  s.Text("window.bin"), s.Value(kResults + kFrame), s.Value(kFrameBytes), s.System(0x32);

  // Paused by the message {0, 0}: the decision waits.
  Words(s, kMessage, {0, 0});
  s.Value(kResults + kId);
  a.Emit("load", {std::int64_t{2}});
  s.Values({2, kResults + kMessage}), s.System(0xAC), s.Keep(kScratch);
  for (int i = 0; i < 3; ++i) s.System(0x5F);
  s.Value(kX2), s.System81(0x1E), s.Keep(kScratch);
  for (int i = 0; i < 5; ++i) s.System(0x5F);
  s.Value(kResults + kState), s.Value(kResults + kId);
  a.Emit("load", {std::int64_t{2}});
  s.Graphics(0x90, 0xBC), s.Keep(kScratch);
  s.Value(kResults + kState);
  a.Emit("load", {std::int64_t{2}});
  s.Keep(kPausedState);
  // Active again: the decision ends the set.
  s.Value(kResults + kId);
  a.Emit("load", {std::int64_t{2}});
  s.Value(1), s.System(0xA8), s.Keep(kScratch);
  WaitForWord(s, 0xBC, kState, 0);
  for (int e = 0; e < 2; ++e) {
    s.Value(kResults + kEvents + 12 * e), s.Value(kResults + kId);
    a.Emit("load", {std::int64_t{2}});
    s.Graphics(0x90, 0xBF), s.Keep(kScratch);
  }
  s.Text("results.bin"), s.Value(kResults), s.Value(64), s.System(0x32);
  return s.Image();
}

TEST(IconSetGameTest, KeysMoveTheSelectionAPauseHoldsTheDecision) {
  testing::GameFolder game;
  game.Write("launcher._vk", IconSetScript(false));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), 16u) << run.output;
  EXPECT_EQ(words[0], 0u);  // set up
  EXPECT_EQ(words[1], 1u);  // still running while paused
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 2, words.begin() + 8),
            (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 0}));  // unit 1 decided by key
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 8, words.begin() + 14),
            (std::vector<std::uint32_t>{0x10000004, 1, 1, 0, 0, 0}));

  const std::optional<testing::CapturedPicture> frame =
      testing::ReadCapturedPicture(game.path() / "window.bin", kFrameBytes);
  ASSERT_TRUE(frame) << run.output;
  EXPECT_EQ(frame->at(kUnitX[0] + 3, kUnitY + 3), kNormal & 0xFFFFFF);
  EXPECT_EQ(frame->at(kUnitX[1] + 3, kUnitY + 3), kSelected & 0xFFFFFF);
  EXPECT_EQ(frame->at(kUnitX[2] + kSide - 1, kUnitY + kSide - 1), kNormal & 0xFFFFFF);
  EXPECT_EQ(frame->at(2, 2), kFill & 0xFFFFFF);
}

// The pixel of the server's picture of the main window, 0xRRGGBB.
std::uint32_t PixelAt(const testing::WindowPixels& pixels, std::int32_t x, std::int32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * pixels.width + x) * 3;
  return (std::uint32_t{pixels.rgb[at]} << 16) | (std::uint32_t{pixels.rgb[at + 1]} << 8) |
         pixels.rgb[at + 2];
}

TEST(IconSetGameTest, TheServerShowsTheUnitsAndTheSelectedOne) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", IconSetScript(true));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  const std::uint64_t window =
      display.WaitForViewableWindow("Palmivert - Quorvane", std::chrono::seconds(60));
  ASSERT_NE(window, 0u) << engine.Output();
  const std::uint32_t expected[] = {kNormal & 0xFFFFFF, kSelected & 0xFFFFFF, kNormal & 0xFFFFFF,
                                    kFill & 0xFFFFFF};
  std::vector<std::uint32_t> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    seen.clear();
    if (const std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(window);
        pixels && pixels->width > kShownX + kUnitX[2] + kSide) {
      for (const std::int32_t x : kUnitX)
        seen.push_back(PixelAt(*pixels, kShownX + x + kSide / 2, kShownY + kUnitY + kSide / 2));
      seen.push_back(PixelAt(*pixels, kShownX + 2, kShownY + 2));  // the window's back
    }
    if (seen == std::vector<std::uint32_t>(std::begin(expected), std::end(expected))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(seen, std::vector<std::uint32_t>(std::begin(expected), std::end(expected)))
      << engine.Output();
}

}  // namespace
}  // namespace kve
