// The real engine plays a movie made by `movie make` on its full-window player through $91F8,
// waits while $91FA says it plays, and then releases the player and sets its volume through
// $91F9 and $91FB, which find no player the second time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

// Results: $91F8's result, $91FA at the end, two releases, a volume without a player, and
// $91FA once the player has opened the file.
std::vector<std::uint8_t> PlayerScript(const char* file) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  s.Value(1), s.System(0x64);  // the main window shown
  s.Value(0), s.Text(file), s.Value(128), s.Graphics(0x91, 0xF8), s.Keep(0);
  s.Graphics(0x91, 0xFA), s.Keep(20);
  a.Bind(wait);
  s.System(0x5F);
  s.Graphics(0x91, 0xFA);
  a.Emit("branch_if_to", {std::int64_t{0}, wait});  // while it plays
  s.Graphics(0x91, 0xFA), s.Keep(4);
  s.Graphics(0x91, 0xF9), s.Keep(8);
  s.Graphics(0x91, 0xF9), s.Keep(12);
  s.Value(64), s.Graphics(0x91, 0xFB), s.Keep(16);
  s.Text("out.bin"), s.Values({kResults, 24}), s.System(0x32);
  return s.Image();
}

TEST(MoviePlayerGameTest, PlaysToTheEndThenReleasesThePlayer) {
  testing::GameFolder game;
  testing::GameFolder maker;
  maker.UseProgram(KVE_MOVIE_PROGRAM);
  const testing::EngineRun made =
      maker.Run({"make", "--video-codec", "rawvideo", "--rate", "10", "--pattern", "64x48:5",
                 (game.path() / "clip.avi").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;

  struct Case {
    const char* file;
    std::vector<std::uint32_t> words;
  };
  const Case cases[] = {
      {"clip.avi", {0, 0, 0, 0xFFFFFFFE, 0xFFFFFFFE, 1}},
      // Found nowhere: -3, and no player is left.
      {"missing.avi", {0xFFFFFFFD, 0, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0}},
  };
  for (const Case& c : cases) {
    game.Write("launcher._vk", PlayerScript(c.file));
    const testing::EngineRun run = game.RunGame();
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(game.ErrorReport(), "") << c.file;
    EXPECT_EQ(testing::ReadWords(game.path() / "out.bin"), c.words) << c.file << run.output;
  }
}

}  // namespace
}  // namespace kve
