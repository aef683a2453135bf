// The real engine program restarts from its start program when a script asks: what a script set
// in the engine's state before the restart is back at its start value after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

// The first pass adds the search folder "sub", looks for a file that exists only there, notes that
// it ran and restarts the engine on its own data folder; the pass after the restart looks again.
std::vector<std::uint8_t> RestartingProgram() {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label after_restart = a.NewLabel();
  s.Value(0), s.Text("first.bin"), s.System(0x34);
  a.Emit("branch_if_to", {std::int64_t{0}, after_restart});

  s.Text("sub"), s.System(0x37);
  s.Value(0), s.Text("data.bin"), s.System(0x34), s.Keep(0);
  s.Text("first.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  s.Value(kResults + 0x100), s.Value(0), s.System(0x3D), s.Keep(4);
  s.Value(kResults + 0x100), s.Value(0), s.System(0x6B);

  a.Bind(after_restart);
  s.Value(0), s.Text("data.bin"), s.System(0x34), s.Keep(0);
  s.Text("second.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  return s.Image();
}

TEST(EngineRestartTest, SearchFoldersAreOnAtStartAndTheirListIsEmptiedByARestart) {
  testing::GameFolder game;
  game.Write("launcher._vk", RestartingProgram());
  game.Write("sub/data.bin", std::vector<std::uint8_t>{1, 2, 3});
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_EQ(ReadWords(game.path() / "first.bin"), std::vector<std::uint32_t>{1}) << run.output;
  EXPECT_EQ(ReadWords(game.path() / "second.bin"), std::vector<std::uint32_t>{0}) << run.output;
}

}  // namespace
}  // namespace kve
