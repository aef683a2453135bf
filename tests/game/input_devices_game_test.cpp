// A game played with a pad and on a touch screen: the playback program plugs in a virtual pad,
// works its controls and touches the window; the game's script maps button 3 to Enter, registers
// the window for touch and keeps the events, the states and the presses it sees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::Script;

constexpr std::int64_t kEvents = 0x40;  // ten events of three words
constexpr std::int64_t kEventCount = 10;
constexpr std::int64_t kState = 0x100;
constexpr std::int64_t kKeyLists = 0x140;
constexpr std::int64_t kPoints = 0x180;
constexpr std::int64_t kResultBytes = 0x200;

std::vector<std::uint8_t> InputScript() {
  Script s;
  s.Value(1), s.System(0x64);                      // the main window shown
  s.Values({3, 13}), s.System81(0x1B), s.Keep(0);  // button 3 presses Enter
  s.Value(1), s.System81(0x18), s.Keep(4);         // touch registered
  s.Values({16, 0}), s.System81(0x16), s.Keep(8);  // a trail of 16 points
  s.Values({2000, 0, 0}), s.System(0x5C);          // two seconds of play
  for (std::int64_t i = 0; i < kEventCount; ++i)
    s.Value(kResults + kEvents + i * 12), s.System(0xA0), s.Keep(kResultBytes - 4);
  s.Values({kResults + kState, 0}), s.System81(0x1D), s.Keep(12);
  for (std::int64_t i = 0; i < 4; ++i)
    s.Value(i == 0 ? 13 : i == 2 ? 7 : 0), s.Keep(kKeyLists + i * 4);
  s.Value(kResults + kKeyLists), s.System(0x12), s.Keep(16);      // Enter presses
  s.Value(kResults + kKeyLists + 8), s.System(0x12), s.Keep(20);  // touches (key 7)
  s.Value(kResults + kPoints), s.System81(0x19), s.Keep(24);      // touch points now
  s.Text("input.bin"), s.Value(kResults), s.Value(kResultBytes), s.System(0x32);
  return s.Image();
}

TEST(InputDevicesGameTest, PadAndTouchReachTheScript) {
  testing::GameFolder game;
  game.UseProgram(KVE_PLAYBACK_PROGRAM);
  game.Write("launcher._vk", InputScript());
  // The pad is found half a second after it is plugged in.
  const std::string playback =
      "0 touch-device\n"
      "5 pad-attach\n"
      "60 pad-button 0 3 1\n"
      "62 pad-button 0 3 0\n"
      "64 pad-axis 0 0 -32768\n"
      "80 finger down 7 100 100\n"
      "82 finger move 7 140 100\n"
      "84 finger move 7 141 100\n";
  const fs::path script = game.Write("playback.txt", playback);
  testing::EngineProcess engine =
      game.Start({game.path().string() + "/"}, {{"KVE_PLAYBACK", script.string()}});
  const testing::EngineRun run = engine.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "input.bin");
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kResultBytes / 4)) << run.output;
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 1u);
  EXPECT_EQ(words[2], 1u);

  // The controller's events, in the order they came; the pad is the first controller.
  std::vector<std::vector<std::uint32_t>> pad_events;
  for (std::int64_t i = 0; i < kEventCount; ++i) {
    const std::size_t at = static_cast<std::size_t>((kEvents + i * 12) / 4);
    if (words[at] >= 256 && words[at] <= 258)
      pad_events.push_back({words[at], words[at + 1], words[at + 2]});
  }
  const std::vector<std::vector<std::uint32_t>> expected = {
      {256, 131, 1}, {256, 3, 1}, {257, 0xC00, 1}};
  EXPECT_EQ(pad_events, expected);

  // The state: stick 0 held fully left, nothing pressed, the hat centred.
  EXPECT_EQ(words[3], 1u);
  const std::size_t state = kState / 4;
  EXPECT_EQ(static_cast<std::int32_t>(words[state]), -1024);
  EXPECT_EQ(words[state + 4], 0xFFFFFFFFu);
  EXPECT_EQ(words[state + 5], 0u);

  EXPECT_EQ(words[4], 1u);  // one Enter press from button 3
  EXPECT_EQ(words[5], 1u);  // one touch
  // The finger still down is the one touch point, where it last moved.
  ASSERT_EQ(words[6], 1u);
  const std::size_t point = kPoints / 4;
  EXPECT_EQ(words[point], 0u);                    // its sequence number
  EXPECT_GT(words[point + 1], words[point + 2]);  // further right than down
}

}  // namespace
}  // namespace kve
