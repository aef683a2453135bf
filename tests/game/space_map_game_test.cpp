// A strategy world map and a space of free-moving objects built by a game's script in the real
// engine: cheapest routes per unit kind around a deleted node, a move blocked on its way, a
// position snapped to a whole number and a planned route. The script writes what the rows gave
// into a file, compared with values worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::int64_t kPositions = 0x100;  // four nodes of four 16.16 values
constexpr std::int64_t kOverride = 0x140;
constexpr std::int64_t kOut = 0x400;
// Offsets in the file.
constexpr std::int64_t kMap = 0x00;
constexpr std::int64_t kSpace = 0x04;
constexpr std::int64_t kPushed = 0x10;  // one word per row, in order
constexpr std::int64_t kRouteCount = 0x80;
constexpr std::int64_t kRoute = 0x84;
constexpr std::int64_t kKindRouteCount = 0x90;
constexpr std::int64_t kKindRoute = 0x94;
constexpr std::int64_t kSweepCount = 0xA0;
constexpr std::int64_t kSweepList = 0xA4;
constexpr std::int64_t kPosition = 0xB0;
constexpr std::int64_t kPointCount = 0xC0;
constexpr std::int64_t kPoints = 0xD0;
constexpr std::int64_t kFileSize = 0x120;
constexpr std::int64_t kWhole = 0x10000;

std::int64_t At(std::int64_t offset) { return kResults + kOut + offset; }

TEST(SpaceMapGameTest, AScriptFindsRoutesOnAWorldMapAndMovesObjectsInASpace) {
  Script s;
  int row = 0;
  auto evaluate = [&](std::uint8_t sub) {
    s.assembler().EmitGroup(0xD0, sub);
    s.Keep(kOut + kPushed + 4 * row++);
  };
  auto word = [&](std::int64_t offset) {
    s.Value(At(offset));
    s.assembler().Emit("load", {std::int64_t{2}});
  };
  // A (0, 0), B (10, 0), C (20, 0), D (10, 5).
  const std::int64_t positions[] = {0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 10, 5, 0, 0};
  for (int i = 0; i < 16; ++i) s.Value(positions[i] * kWhole), s.Keep(kPositions + 4 * i);
  s.Value((0x8000 << 8) | 1), s.Keep(kOverride);  // kind 1 at 0.5

  s.Values({At(kMap), 4, 2}), evaluate(0xC0);
  for (int node = 0; node < 4; ++node) {
    word(kMap), s.Values({node, kResults + kPositions + 16 * node}), evaluate(0xC4);
  }
  word(kMap), s.Values({0, 1, kWhole, 0, 0}), evaluate(0xC6);
  word(kMap), s.Values({1, 2, kWhole, 0, 0}), evaluate(0xC6);
  word(kMap), s.Values({0, 2, 3 * kWhole, 1, kResults + kOverride}), evaluate(0xC6);
  word(kMap), s.Values({0, 3, kWhole, 0, 0}), evaluate(0xC6);
  word(kMap), s.Values({3, 2, kWhole, 0, 0}), evaluate(0xC6);
  word(kMap), s.Value(1), evaluate(0xC5);
  s.Values({At(kRouteCount), At(kRoute)}), word(kMap), s.Values({0, 2, 0}), evaluate(0xC8);
  s.Values({At(kKindRouteCount), At(kKindRoute)}), word(kMap), s.Values({0, 2, 1}), evaluate(0xC8);

  // The mover 0 at the origin, a target 1 at x 12, a wall 2 at x 6 (given a hair off), a goal 3
  // at y 6; radius 1 each.
  s.Value(At(kSpace)), evaluate(0x40);
  const std::int64_t objects[][3] = {
      {0, 0, 0}, {12 * kWhole, 0, 0}, {6 * kWhole + 2, 0, 0}, {0, 6 * kWhole, 0}};
  for (int i = 0; i < 4; ++i) {
    word(kSpace), s.Value(i), s.Values({objects[i][0], objects[i][1], objects[i][2]});
    s.Values({kWhole, 0, 0, kWhole, 0, 0, 1, 0}), evaluate(0x60);
  }
  s.Values({At(kSweepList), At(kSweepCount)}), word(kSpace);
  s.Values({0, 10 * kWhole, 0, 0, 0, 1}), evaluate(0x71);
  s.Value(At(kPosition)), word(kSpace), s.Value(2), evaluate(0x65);
  s.Values({At(kPoints), At(kPointCount)}), word(kSpace);
  s.Values({0, 3, 20 * kWhole, kWhole, 0, 1, 0, 0}), evaluate(0x72);
  s.Text("space.bin"), s.Value(At(0)), s.Value(kFileSize), s.System(0x32);

  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "space.bin");
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kFileSize / 4)) << run.output;
  auto read = [&](std::int64_t offset, std::size_t count) {
    return std::vector<std::uint32_t>(words.begin() + offset / 4,
                                      words.begin() + offset / 4 + count);
  };

  EXPECT_EQ(read(kMap, 2), (std::vector<std::uint32_t>{1, 1}));  // the first of each
  EXPECT_EQ(read(kPushed, row), std::vector<std::uint32_t>(row, 0));
  // B is gone: kind 0 goes round by D (2 x 11.18 against 3 x 20), kind 1 straight (0.5 x 20).
  EXPECT_EQ(read(kRouteCount, 3), (std::vector<std::uint32_t>{2, 3, 2}));
  EXPECT_EQ(read(kKindRouteCount, 2), (std::vector<std::uint32_t>{1, 2}));
  // The wall lies on the way to x 10; the target at x 12 is just clear of the end.
  EXPECT_EQ(read(kSweepCount, 2), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(read(kPosition, 3), (std::vector<std::uint32_t>{0x60000, 0, 0}));
  // Along the axes only, four unit steps up to the goal ring 2 below the goal.
  EXPECT_EQ(read(kPointCount, 1), std::vector<std::uint32_t>{4});
  std::vector<std::uint32_t> points;
  for (std::uint32_t y = 1; y <= 4; ++y) points.insert(points.end(), {0, y << 16, 0, 0x10000});
  EXPECT_EQ(read(kPoints, 16), points);
}

}  // namespace
}  // namespace kve
