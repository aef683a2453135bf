// The real engine program runs scripts that use the system-control instructions: what one run
// keeps in the system save file (flags, system strings, the persistent area) comes back in the
// next, and the scripts report through files they write with the file instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

// The first run sets flags, a system string and persistent bytes and writes the system save file.
std::vector<std::uint8_t> FirstRun() {
  Script s;
  s.Text("seen"), s.Value(16), s.System(0x88), s.Keep(0);                         // 1
  s.Text("seen"), s.Value(3), s.Value(1), s.Value(2), s.System(0x8A), s.Keep(4);  // 0
  s.Text("alice"), s.System(0x84), s.Keep(8);                                     // 1
  s.Value(0x40), s.Text("persist!"), s.Value(8), s.System(0x82);
  s.System(0x81), s.Keep(12);  // 1
  s.Text("first.bin"), s.Value(kResults), s.Value(16), s.System(0x32);
  return s.Image();
}

// The second run reads the system save file back and reports what it holds.
std::vector<std::uint8_t> SecondRun() {
  Script s;
  s.System(0x80), s.Keep(8), s.Keep(4), s.Keep(0);  // r, y, x
  s.Text("alice"), s.System(0x85), s.Keep(12);
  s.Text("bob"), s.System(0x85), s.Keep(16);
  s.Value(kResults + 20), s.Text("seen"), s.Value(3), s.System(0x8B), s.Keep(24);
  s.Value(kResults + 28), s.Text("seen"), s.Value(5), s.System(0x8B), s.Keep(32);
  s.Value(kResults + 36), s.Value(0x40), s.Value(8), s.System(0x83);
  s.Text("second.bin"), s.Value(kResults), s.Value(44), s.System(0x32);
  return s.Image();
}

TEST(SystemControlGameTest, SystemSaveFileCarriesFlagsStringsAndDataToTheNextRun) {
  testing::GameFolder game;
  game.Write("launcher._vk", FirstRun());
  testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_EQ(ReadWords(game.path() / "first.bin"), (std::vector<std::uint32_t>{1, 0, 1, 1}));
  EXPECT_TRUE(std::filesystem::exists(game.path() / "KVE.gdb"));

  game.Write("launcher._vk", SecondRun());
  run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "second.bin");
  ASSERT_EQ(words.size(), 11u) << run.output;
  EXPECT_EQ(words[2], 0u);  // read
  EXPECT_EQ(words[3], 1u);  // "alice" is a system string
  EXPECT_EQ(words[4], 0u);  // "bob" is not
  EXPECT_EQ(words[5], 1u);  // flag 3 set
  EXPECT_EQ(words[6], 0u);
  EXPECT_EQ(words[7], 0u);  // flag 5 clear
  EXPECT_EQ(words[8], 0u);
  char persistent[8];
  std::memcpy(persistent, &words[9], 8);
  EXPECT_EQ(std::string(persistent, 8), "persist!");
}

}  // namespace
}  // namespace kve
