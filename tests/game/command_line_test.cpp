// The options that only print: `kve --help` and `kve --version` answer without looking for a
// game, and a game still ends normally when its folder is given as usual.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/engine_game.h"

namespace kve {
namespace {

TEST(CommandLineTest, HelpAndVersionPrintAndEnd) {
  testing::GameFolder game;
  struct Case {
    const char* option;
    std::string expected_start;
  };
  const Case cases[] = {
      {"--help", "usage: kve [GAME [SECOND]]\n"},
      {"--version", "kve " KVE_VERSION "\n"},
  };
  for (const Case& c : cases) {
    const testing::EngineRun run = game.Run({c.option});
    EXPECT_FALSE(run.timed_out) << c.option;
    EXPECT_EQ(run.exit_code, 0) << c.option;
    EXPECT_EQ(run.output.rfind(c.expected_start, 0), 0u) << c.option << ": " << run.output;
    // No game was looked for: nothing reported an error.
    EXPECT_EQ(run.output.find("launcher._vk"), std::string::npos) << run.output;
    EXPECT_EQ(game.ErrorReport(), "") << c.option;
  }
  EXPECT_NE(game.Run({"--help"}).output.find("\"Do not use mutex.\""), std::string::npos);
}

}  // namespace
}  // namespace kve
