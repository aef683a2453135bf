// The real engine under the playback program's clock and input: a click on the upper of two
// overlapping watched sprites is seen by the script through HIT_TEST_WATCHED_SPRITES and
// GET_WATCHED_SPRITE_STATE in the frame of the press, and a press, moves and a release drag a
// knob, whose value and grab and release events the script keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::int64_t kFrames = 50;

void PushKept(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// A shown 40 x 30 sprite of a new bitmap of the colour at (x, y), its handle kept at the offset.
void Sprite(Script& s, std::int64_t bitmap, std::int64_t colour, std::int64_t x, std::int64_t y,
            std::int64_t priority, std::int64_t kept) {
  s.Values({bitmap, 40, 30, 1}), s.Graphics(0x90, 0x11);
  s.Values({bitmap, colour}), s.Graphics(0x90, 0x13);
  s.Graphics(0x90, 0x50), s.Keep(kept);
  PushKept(s, kept), s.Values({x, y, bitmap, 0, 0, priority}), s.Graphics(0x90, 0x56);
  PushKept(s, kept), s.Value(1), s.Graphics(0x90, 0x30);
}

// The script's frames: each ends the turn, runs the body and writes the results to the file;
// after kFrames of them the script ends.
template <typename Body>
std::vector<std::uint8_t> FrameLoop(Script& s, const char* file, Body body) {
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label loop = a.NewLabel();
  a.Bind(loop);
  s.System(0x5F);
  body();
  s.Text(file), s.Values({kResults, 0x40}), s.System(0x32);
  PushKept(s, 0x3C), a.Emit("add_imm", {std::int64_t{1}}), s.Keep(0x3C);
  PushKept(s, 0x3C), s.Value(kFrames), a.Emit("lt");
  a.Emit("branch_if_to", {std::int64_t{0}, loop});
  return s.Image();
}

testing::EngineRun Play(testing::GameFolder& game, const std::vector<std::uint8_t>& launcher,
                        const std::string& playback) {
  game.UseProgram(KVE_PLAYBACK_PROGRAM);
  game.Write("launcher._vk", launcher);
  const std::filesystem::path script = game.Write("playback.txt", playback);
  testing::EngineProcess engine =
      game.Start({game.path().string() + "/"}, {{"KVE_PLAYBACK", script.string()}});
  return engine.Wait(std::chrono::seconds(120));
}

// Results: 0x10 the hit-test number of the frame in which the upper sprite was pressed, 0x14
// and 0x1C whether the upper (number 1) and the lower (number 0) sprite were ever pressed.
std::vector<std::uint8_t> WatchScript() {
  Script s;
  s.Value(1), s.System(0x64);  // the main window shown
  Sprite(s, 1, 0x00FF00, 100, 100, 10, 0);
  Sprite(s, 2, 0xFF0000, 120, 110, 20, 4);
  PushKept(s, 0), s.Graphics(0x90, 0xFA);
  PushKept(s, 4), s.Graphics(0x90, 0xFA);
  s.Value(0xEEEE), s.Keep(0x10);
  return FrameLoop(s, "watch.bin", [&s] {
    s.Value(1), s.Graphics(0x90, 0xFD), s.Keep(0x18);
    PushKept(s, 0x18), s.Graphics(0x90, 0xFC), PushKept(s, 0x10);
    s.assembler().Emit("select"), s.Keep(0x10);
    PushKept(s, 0x14), PushKept(s, 0x18), s.assembler().Emit("or"), s.Keep(0x14);
    PushKept(s, 0x1C), s.Value(0), s.Graphics(0x90, 0xFD), s.assembler().Emit("or");
    s.Keep(0x1C);
  });
}

TEST(WatchedKnobPlaybackTest, AClickOnTheUpperWatchedSpriteIsItsPress) {
  testing::GameFolder game;
  const testing::EngineRun run = Play(game, WatchScript(), "10 move 130 120\n10 click 130 120\n");
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "watch.bin");
  ASSERT_EQ(words.size(), 16u) << run.output;
  EXPECT_EQ(words[0x10 / 4], 1u);  // the sprite watched last, over the other
  EXPECT_EQ(words[0x14 / 4], 1u);  // pressed
  EXPECT_EQ(words[0x1C / 4], 0u);  // the lower one never
  EXPECT_EQ(words[0x3C / 4],
            static_cast<std::uint32_t>(kFrames - 1));  // written before the last count
}

// Results: 0x10 and 0x14 the knob's value, 0x18 and 0x1C whether the grab and the release
// events came (with the knob's handle), 0x20 the event record, 0x30 and 0x34 the frames (of the
// script's count) in which they came.
std::vector<std::uint8_t> KnobScript() {
  Script s;
  s.Value(1), s.System(0x64);
  Sprite(s, 3, 0xFFFF00, 300, 300, 30, 8);
  PushKept(s, 8), s.Graphics(0x90, 0xD0), s.Keep(0x0C);
  PushKept(s, 0x0C), s.Values({300, 300}), s.Graphics(0x90, 0xD5);
  PushKept(s, 0x0C), s.Values({440, 30}), s.Graphics(0x90, 0xD9);
  PushKept(s, 0x0C), s.Values({4, 0}), s.Graphics(0x90, 0xD8);
  PushKept(s, 0x0C), s.Value(1), s.Graphics(0x90, 0xD4);
  return FrameLoop(s, "knob.bin", [&s] {
    PushKept(s, 0x0C), s.Graphics(0x90, 0xD7), s.Keep(0x14), s.Keep(0x10);
    for (int i = 0; i < 3; ++i) {
      s.Value(0), s.Keep(0x20);
      s.Value(kResults + 0x20), s.System(0xA0), s.Keep(0x2C);
      for (const auto& [code, at] : {std::pair{4096, 0x30}, std::pair{4097, 0x34}}) {
        PushKept(s, 0x20), s.Value(code), s.assembler().Emit("eq"), PushKept(s, 0x3C);
        PushKept(s, at), s.assembler().Emit("select"), s.Keep(at);
      }
      for (const auto& [code, kept] : {std::pair{4096, 0x18}, std::pair{4097, 0x1C}}) {
        PushKept(s, kept), PushKept(s, 0x20), s.Value(code), s.assembler().Emit("eq");
        PushKept(s, 0x24), PushKept(s, 0x0C), s.assembler().Emit("eq");
        s.assembler().Emit("logical_and"), s.assembler().Emit("or"), s.Keep(kept);
      }
    }
  });
}

TEST(WatchedKnobPlaybackTest, APressMovesAndAReleaseDragAKnob) {
  testing::GameFolder game;
  const testing::EngineRun run = Play(game, KnobScript(),
                                      "10 press 310 310\n"
                                      "14 move 450 310\n"
                                      "18 move 580 310\n"
                                      "22 release 580 310\n");
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "knob.bin");
  ASSERT_EQ(words.size(), 16u) << run.output;
  EXPECT_EQ(words[0x10 / 4], 2u);  // 270 pixels along steps of 133
  EXPECT_EQ(words[0x14 / 4], 0u);
  EXPECT_EQ(words[0x18 / 4], 1u);   // grabbed
  EXPECT_EQ(words[0x1C / 4], 1u);   // released
  EXPECT_LT(words[0x30 / 4], 14u);  // grabbed at the press
  EXPECT_GE(words[0x34 / 4], 18u);  // released after the moves, at the release
}

}  // namespace
}  // namespace kve
