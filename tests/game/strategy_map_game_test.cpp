// A strategy battle map built by a game's script in the real engine: a 5 x 5 map with a height
// step, a wall, an obstacle and a cost table, two units, a move range with its reachable cells,
// route and records, and an area query past the obstacle with a straight shot and an arc. The
// script writes what the rows gave into a file, compared with values worked out by hand.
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

// Where the script keeps its inputs, and its results (written to the file from kOut on).
constexpr std::int64_t kCells = 0x100;
constexpr std::int64_t kCostValues = 0x300;
constexpr std::int64_t kFlags = 0x380;
constexpr std::int64_t kOut = 0x400;
// Offsets in the file.
constexpr std::int64_t kManager = 0x00;
constexpr std::int64_t kPushed = 0x10;  // one word per row, in order
constexpr std::int64_t kUnitA = 0x80;
constexpr std::int64_t kUnitB = 0x84;
constexpr std::int64_t kTable = 0x88;
constexpr std::int64_t kSteps = 0x90;
constexpr std::int64_t kDirections = 0xA0;
constexpr std::int64_t kCount = 0xC0;
constexpr std::int64_t kReachable = 0xD0;
constexpr std::int64_t kRecords = 0x100;
constexpr std::int64_t kStraightCount = 0x380;
constexpr std::int64_t kStraightCells = 0x390;
constexpr std::int64_t kArcCount = 0x3A0;
constexpr std::int64_t kArcCells = 0x3B0;
constexpr std::int64_t kArcDistances = 0x3C0;
constexpr std::int64_t kFileSize = 0x400;

std::int64_t At(std::int64_t offset) { return kResults + kOut + offset; }

// Ground 2 on row 2, a wall at (2, 1), an obstacle 3 high at (2, 4).
std::vector<std::uint32_t> MapWords() {
  std::vector<std::uint32_t> words(100, 0);
  for (int x = 0; x < 5; ++x) words[(2 * 5 + x) * 4] = 2;
  words[(1 * 5 + 2) * 4 + 2] = 2;
  words[(4 * 5 + 2) * 4 + 3] = 3u << 28;
  return words;
}

TEST(StrategyMapGameTest, AScriptGetsMoveRangesRoutesRecordsAndAreaQueries) {
  Script s;
  int row = 0;
  auto field = [&](std::uint8_t sub) {
    s.assembler().EmitGroup(0xD0, sub);
    s.Keep(kOut + kPushed + 4 * row++);
  };
  auto manager = [&] {
    s.Value(At(kManager));
    s.assembler().Emit("load", {std::int64_t{2}});
  };
  auto word = [&](std::int64_t offset) {
    s.Value(At(offset));
    s.assembler().Emit("load", {std::int64_t{2}});
  };
  const std::vector<std::uint32_t> cells = MapWords();
  for (std::size_t i = 0; i < cells.size(); ++i) s.Value(cells[i]), s.Keep(kCells + 4 * i);
  for (int i = 0; i < 25; ++i) s.Value(i == 1 ? 3 : 0), s.Keep(kCostValues + 4 * i);
  s.Value(0), s.Keep(kFlags);
  s.Value(1), s.Keep(kFlags + 4);

  s.Values({At(kManager), 0, 1}), field(0x00);
  manager(), s.Values({5, 5, kResults + kCells}), field(0x04);
  s.Value(At(kTable)), manager(), s.Value(kResults + kCostValues), field(0x05);
  s.Value(At(kUnitA)), manager(), field(0x10);
  s.Value(At(kUnitB)), manager(), field(0x10);
  manager(), word(kUnitA), s.Values({0, 0}), field(0x14);
  manager(), word(kUnitB), s.Values({4, 4}), field(0x14);
  manager(), word(kUnitA), s.Value(kResults + kFlags), field(0x16);
  manager(), word(kUnitA), word(kTable), field(0x17);
  manager(), word(kUnitA), s.Values({2, 4, -1, -1}), field(0x20);
  s.Values({At(kReachable), At(kCount)}), manager(), word(kUnitA), field(0x23);
  s.Values({At(kDirections), At(kSteps)}), manager(), word(kUnitA), s.Values({1, 2}), field(0x21);
  s.Value(At(kRecords)), manager(), word(kUnitA), field(0x22);
  // From (0, 4): range 4, no height factor, units only, units not ignored.
  s.Values({At(kStraightCells), 0, At(kStraightCount)}), manager();
  s.Values({0, 4, 4, 0, 0, 1, 0}), field(0x28);
  s.Values({At(kArcCells), At(kArcDistances), At(kArcCount)}), manager();
  s.Values({0, 4, 4, 0, 256, 1, 0}), field(0x28);
  s.Text("strategy.bin"), s.Value(At(0)), s.Value(kFileSize), s.System(0x32);

  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "strategy.bin");
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kFileSize / 4)) << run.output;
  auto read = [&](std::int64_t offset, std::size_t count) {
    return std::vector<std::uint32_t>(words.begin() + offset / 4,
                                      words.begin() + offset / 4 + count);
  };

  EXPECT_EQ(read(kManager, 1), std::vector<std::uint32_t>{0});  // the first manager
  // $D000 created it; every other row succeeded.
  std::vector<std::uint32_t> pushed(15, 0);
  pushed[0] = 1;
  EXPECT_EQ(read(kPushed, 15), pushed);
  EXPECT_EQ(read(kUnitA, 3), (std::vector<std::uint32_t>{0x20000000, 0x20000001, 0x10000000}));
  // Move 4 from (0, 0) for a walker climbing at most 2 (a climb of 2 costs one more); the cost
  // table makes (1, 0) cost 4:
  //   0 4 . . .
  //   1 2 x . .      x: the wall, met but not entered
  //   3 4 . . .      row 2 lies 2 higher
  EXPECT_EQ(read(kCount, 1), std::vector<std::uint32_t>{5});
  EXPECT_EQ(read(kReachable, 10), (std::vector<std::uint32_t>{1, 0, 0, 1, 1, 1, 0, 2, 1, 2}));
  // To (1, 2): down, down, right (down, right, down ties on cost and climbing but turns more).
  EXPECT_EQ(read(kSteps, 1), std::vector<std::uint32_t>{3});
  EXPECT_EQ(read(kDirections, 3), (std::vector<std::uint32_t>{3, 3, 5}));
  auto record = [&](int x, int y) { return read(kRecords + 24 * (5 * y + x), 6); };
  // reached, back direction, steps, cost, climb sum, turns
  EXPECT_EQ(record(0, 0), (std::vector<std::uint32_t>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(record(1, 0), (std::vector<std::uint32_t>{1, 4, 1, 4, 0, 1}));
  EXPECT_EQ(record(1, 1), (std::vector<std::uint32_t>{1, 4, 2, 2, 0, 2}));
  EXPECT_EQ(record(2, 1), (std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(0, 2), (std::vector<std::uint32_t>{1, 2, 2, 3, 2, 1}));
  EXPECT_EQ(record(1, 2), (std::vector<std::uint32_t>{1, 4, 3, 4, 2, 2}));
  EXPECT_EQ(record(0, 3), (std::vector<std::uint32_t>(6, 0)));
  EXPECT_EQ(record(2, 0), (std::vector<std::uint32_t>(6, 0)));
  // The straight shots hit the obstacle on row 4 and the higher ground of row 2; the arc passes
  // both and reaches both units, four cells away.
  EXPECT_EQ(read(kStraightCount, 1), std::vector<std::uint32_t>{0});
  EXPECT_EQ(read(kArcCount, 1), std::vector<std::uint32_t>{2});
  EXPECT_EQ(read(kArcCells, 4), (std::vector<std::uint32_t>{0, 0, 4, 4}));
  EXPECT_EQ(read(kArcDistances, 2), (std::vector<std::uint32_t>{0x40000, 0x40000}));
}

}  // namespace
}  // namespace kve
