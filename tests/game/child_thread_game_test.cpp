// The real engine program runs a script that starts a child thread in blocks of its own areas;
// the child runs in the scheduler next to its parent and reports through the save-data area,
// and the parent writes what it saw.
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

std::vector<std::uint8_t> Launcher(std::int64_t child_ip_offset) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label child = a.NewLabel();
  const tools::Label wait = a.NewLabel();
  s.Value(64), s.Value(0x100), s.Value(0x100);
  if (child_ip_offset == 0) {
    a.Emit("push_code_offset", {child});
  } else {
    s.Value(child_ip_offset);
  }
  s.System81(0x44), s.Keep(0);
  // Until the child has written its word.
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + 4);
  a.Emit("load", {std::int64_t{2}});
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
  s.Text("child.bin"), s.Value(kResults), s.Value(8), s.System(0x32);
  a.Emit("ret");
  a.Bind(child);
  s.Value(77), s.Keep(4);
  return s.Image();
}

TEST(ChildThreadGameTest, ChildRunsBesideItsParent) {
  testing::GameFolder game;
  game.Write("launcher._vk", Launcher(0));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "child.bin");
  ASSERT_EQ(words.size(), 2u) << run.output;
  EXPECT_NE(words[0], 0u);  // the child's id
  EXPECT_EQ(words[1], 77u);
}

TEST(ChildThreadGameTest, InitialIpBeyondTheCodeAreaIsFatal) {
  testing::GameFolder game;
  game.Write("launcher._vk", Launcher(0x7FFFFFF0));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_NE(
      game.ErrorReport().find(
          "チャイルドスレッドの初期IPにコード領域のサイズを超える値 $7FFFFFF0 が設定されました"),
      std::string::npos)
      << game.ErrorReport();
  EXPECT_FALSE(std::filesystem::exists(game.path() / "child.bin"));
}

}  // namespace
}  // namespace kve
