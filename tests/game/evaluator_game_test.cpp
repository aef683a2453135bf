// A strategy evaluation run by a game's script in the real engine: the script builds a two-cell
// map with a unit of each side, fills their records, creates an evaluator, loads the map and the
// records into it, starts the evaluation of its own unit on the evaluator's thread, polls $D087
// between short waits until the actions arrive, and writes them to a file. The actions are
// compared with values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::int64_t kCells = 0x100;
constexpr std::int64_t kRecords = 0x1000;  // two records of 2100 bytes
constexpr std::int64_t kOut = 0x400;
// Offsets in the file.
constexpr std::int64_t kManager = 0x00;
constexpr std::int64_t kUnits = 0x04;
constexpr std::int64_t kEvaluator = 0x0C;
constexpr std::int64_t kResult = 0x10;
constexpr std::int64_t kCount = 0x14;
constexpr std::int64_t kPushed = 0x20;  // one word per row that pushes, in order
constexpr std::int64_t kActions = 0x80;
constexpr std::int64_t kFileSize = 0x200;

constexpr std::int64_t kFirstUnit = 0x20000000;

std::int64_t At(std::int64_t offset) { return kResults + kOut + offset; }

TEST(EvaluatorGameTest, AScriptEvaluatesAUnitOnTheEvaluatorsThreadAndReadsTheRankedActions) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  int pushed = 0;
  const auto row = [&](std::uint8_t sub) {
    a.EmitGroup(0xD0, sub);
    s.Keep(kOut + kPushed + 4 * pushed++);
  };
  const auto word = [&](std::int64_t offset) {
    s.Value(At(offset));
    a.Emit("load", {std::int64_t{2}});
  };
  // Records: the unit at (0, 0) facing right hits for 7 (10 with the group factor of one group)
  // and scores 100 + 10 a point + 1000 for a kill; waiting scores 5. The enemy at (1, 0) facing
  // left has 4 hit points, deals nothing and acts at 5, before the unit's next turn at 10.
  const std::vector<std::pair<std::int64_t, std::int64_t>> own = {
      {0, kFirstUnit}, {1, 1},   {3, -1},  {7, 100}, {8, 100},   {11, 1},   {108, 10},  {141, 1},
      {142, 1},        {148, 5}, {149, 1}, {153, 7}, {159, 100}, {160, 10}, {161, 1000}};
  const std::vector<std::pair<std::int64_t, std::int64_t>> enemy = {
      {0, kFirstUnit + 1}, {1, 2}, {3, -1}, {7, 4}, {8, 4}, {108, 5}, {141, 1}, {142, 1}, {149, 1}};
  for (const auto& [w, v] : own) s.Value(v), s.Keep(kRecords + 4 * w);
  for (const auto& [w, v] : enemy) s.Value(v), s.Keep(kRecords + 2100 + 4 * w);

  s.Values({At(kManager), 0, 1}), row(0x00);
  word(kManager), s.Values({2, 1, kResults + kCells}), row(0x04);
  s.Value(At(kUnits)), word(kManager), row(0x10);
  s.Value(At(kUnits + 4)), word(kManager), row(0x10);
  word(kManager), s.Values({kFirstUnit, 0, 0}), row(0x14);
  word(kManager), s.Values({kFirstUnit + 1, 1, 0}), row(0x14);
  word(kManager), s.Values({kFirstUnit, 5}), row(0x18);
  word(kManager), s.Values({kFirstUnit + 1, 4}), row(0x18);
  s.Value(At(kEvaluator)), a.EmitGroup(0xD0, 0x80);  // pushes nothing
  word(kEvaluator), word(kManager), s.Values({2, kResults + kRecords, 1}), row(0x88);
  // Wait for the posted load, then evaluate unit 0 for at most 10 actions.
  const tools::Label loaded = a.NewLabel(), load_wait = a.NewLabel();
  a.Bind(load_wait);
  s.Value(At(kResult)), word(kEvaluator), a.EmitGroup(0xD0, 0x87);
  a.Emit("branch_compare_imm", {std::int64_t{0x80}, loaded, std::int64_t{0}});
  s.Values({2, 0, 0}), s.System(0x5C);
  a.Emit("jump", {load_wait});
  a.Bind(loaded);
  s.Values({At(kActions), At(kCount)}), word(kEvaluator), s.Values({0, 10}), row(0x8A);
  const tools::Label done = a.NewLabel(), poll = a.NewLabel();
  a.Bind(poll);
  s.Value(At(kResult)), word(kEvaluator), a.EmitGroup(0xD0, 0x87);
  a.Emit("branch_compare_imm", {std::int64_t{0x80}, done, std::int64_t{0}});
  s.Values({2, 0, 0}), s.System(0x5C);
  a.Emit("jump", {poll});
  a.Bind(done);
  word(kEvaluator), row(0x81);
  s.Text("evaluation.bin"), s.Value(At(0)), s.Value(kFileSize), s.System(0x32);

  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "evaluation.bin");
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kFileSize / 4)) << run.output;
  const auto read = [&](std::int64_t offset, std::size_t count) {
    return std::vector<std::uint32_t>(words.begin() + offset / 4,
                                      words.begin() + offset / 4 + count);
  };
  EXPECT_EQ(read(kEvaluator, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(read(kResult, 1), std::vector<std::uint32_t>{0});
  // $D000 pushed 1 (created); every other row 0.
  std::vector<std::uint32_t> expected_pushed(static_cast<std::size_t>(pushed), 0);
  expected_pushed[0] = 1;
  EXPECT_EQ(read(kPushed, static_cast<std::size_t>(pushed)), expected_pushed);

  // The attack kills: 10 capped at the 4 hit points, 10 x 4 + 100 + 1000, facing right. Waiting
  // scores 5, and 2 more facing right, where the living enemy could strike from.
  ASSERT_EQ(read(kCount, 1), std::vector<std::uint32_t>{5});
  const auto action = [&](std::size_t i) {
    return read(kActions + 28 * static_cast<std::int64_t>(i), 7);
  };
  const std::uint32_t none = 0xFFFFFFFF;
  EXPECT_EQ(action(0), (std::vector<std::uint32_t>{0, 0, 6, none, 1, 0, 1140}));
  EXPECT_EQ(action(1), (std::vector<std::uint32_t>{0, 0, 3, none, none, none, 7}));
  std::vector<std::vector<std::uint32_t>> rest{action(2), action(3), action(4)};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::vector<std::uint32_t>>{{0, 0, 0, none, none, none, 5},
                                                           {0, 0, 1, none, none, none, 5},
                                                           {0, 0, 2, none, none, none, 5}}));
}

}  // namespace
}  // namespace kve
