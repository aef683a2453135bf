// The real engine program runs a script that makes a window with the default font, shows a plain
// message and a laid-out message in it, each ended by the auto mode, and captures the window: the
// test finds the results the procedures handed to the script, the cursor where the texts ended
// and the written characters in the captured pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::uint32_t kWindow = 0xB0000000;  // the first slot of the window pool
constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 40;
constexpr std::uint32_t kFill = 0xFF102040;
constexpr std::int64_t kImage = 0x100;  // the captured pixels, after the results
constexpr std::int64_t kImageBytes = kWidth * kHeight * 4;
constexpr std::int64_t kImageSize = 0x40;

// Results: the plain message's result, the cursor after it (1, x, y), the laid-out message's
// result, the cursor after it (1, x, y); then the captured window's pixels.
std::vector<std::uint8_t> MessageScript() {
  Script s;
  s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80);
  s.Keep(0x80);
  s.Values({kWindow, kFill}), s.Graphics(0x92, 0x8A);
  s.Values({kWindow, 1}), s.Graphics(0x92, 0x88);
  s.Values({kWindow, 0, 16, 100, 0, 0, 0}), s.Graphics(0x91, 0x88);
  s.Values({1}), s.Graphics(0x90, 0x94);       // a character wait of 1 ms
  s.Values({1, 100}), s.Graphics(0x90, 0x97);  // auto mode after 100 ms

  s.Value(kWindow), s.Text("AB"), s.Values({0xFFFFFF, 0, 1, 1}), s.Graphics(0x90, 0x90);
  s.Keep(0);
  s.Values({kWindow}), s.Graphics(0x91, 0x8D);
  s.Keep(12), s.Keep(8), s.Keep(4);
  s.Values({kWindow, 0, 20}), s.Graphics(0x91, 0x8C);

  s.Value(kWindow), s.Text("\xe3\x81\x82<b>\xe3\x81\x84</b>"),
      s.Values({0xFFFFFF, 0, 1, 1, 1, 0, 1, 0}), s.Graphics(0x91, 0x90);
  s.Keep(16);
  s.Values({kWindow}), s.Graphics(0x91, 0x8D);
  s.Keep(28), s.Keep(24), s.Keep(20);

  s.Values({6, kWindow}), s.Graphics(0x90, 0x83);
  s.Values({kResults + kImage, kResults + kImageSize, kImageBytes, 6}), s.Graphics(0x90, 0x15);
  s.Text("results.bin"), s.Value(kResults), s.Value(kImage + kImageBytes), s.System(0x32);
  return s.Image();
}

TEST(MessageGameTest, PlainAndLaidOutMessagesEndByAutoModeAndLeaveTheirText) {
  testing::GameFolder game;
  game.Write("launcher._vk", MessageScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), static_cast<std::size_t>((kImage + kImageBytes) / 4)) << run.output;
  EXPECT_EQ(words[0], 0u);  // ended by the auto mode, not cut short
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 1, words.begin() + 4),
            (std::vector<std::uint32_t>{1, 16, 0}));  // two half-width characters of 16
  EXPECT_EQ(words[4], 0u);
  EXPECT_EQ(words[5], 1u);
  EXPECT_GE(words[6], 32u);  // two full-width characters from x 0
  EXPECT_EQ(words[7], 20u);
  EXPECT_EQ(words[kImageSize / 4], static_cast<std::uint32_t>(kImageBytes));

  // Both lines hold bright text over the fill.
  const auto bright_in_rows = [&](std::uint32_t top, std::uint32_t bottom) {
    std::uint32_t count = 0;
    for (std::uint32_t y = top; y < bottom; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint32_t pixel = words[kImage / 4 + y * kWidth + x];
        count += (pixel & 0xFF) > 0xC0 && (pixel >> 8 & 0xFF) > 0xC0;
      }
    }
    return count;
  };
  EXPECT_GT(bright_in_rows(0, 16), 10u);
  EXPECT_GT(bright_in_rows(20, 36), 10u);
  EXPECT_EQ(bright_in_rows(36, kHeight), 0u);
}

}  // namespace
}  // namespace kve
