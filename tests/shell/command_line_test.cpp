/*
 * Feeds raw command lines to the parser and checks the archive source, launcher name and start-up
 * flags that come out of each. The splitter and the title builder are then called directly,
 * because their length limits would not show in the parsed result.
 */
#include "shell/command_line.h"

#include "shell/startup_state.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

using CommandLineTest = testing::ShellTest;

TEST_F(CommandLineTest, ArgumentsSetTheSourceAndTheFlags) {
  struct Case {
    const char* line;
    const char* source;
    std::uint32_t use_mutex;
  };
  // Only the second argument is read as an option, so the mutex line in third place changes
  // nothing. An unclosed quote, or a newline inside quotes, leaves the source at ".". The last row
  // lacks the full stop, so it does not match and the flag stays 1.
  const Case cases[] = {
      {"", ".", 1},
      {"\"/home/a user/My Game/data.arc\" \"Do not use mutex.\"", "/home/a user/My Game/data.arc",
       0},
      {"game.arc \"Execute as a launcher.\" \"Do not use mutex.\"", "game.arc", 1},
      {"game.arc \"Do not use mutex.\" third", "game.arc", 0},
      {"\"unclosed path", ".", 1},
      {"\"broken\nline\" x", ".", 1},
      {"\"\" \"Do not use mutex.\"", ".", 1},
      {"   spaced.arc   ", "spaced.arc", 1},
      {"folder\\ \"Do not use mutex\"", "folder\\", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Keeps a flag of 0 set by one row from reaching the next.
    ResetStartupState();
    ParseCommandLine(c.line);
    EXPECT_EQ(services_.installer_source, c.source);
    EXPECT_EQ(services_.launcher_name, "launcher._vk");
    EXPECT_EQ(IsUseMutex(), c.use_mutex);
    EXPECT_EQ(IsLauncherMode(), 1u);  // set at start, never cleared
  }
}

TEST_F(CommandLineTest, SplitReadsAtMostTwoArgumentsThatFitTheirBuffers) {
  SplitCommandLine split = SplitArguments("one \"two 2\" three");
  EXPECT_EQ(split.count, 2);
  EXPECT_EQ(split.arguments[0], "one");
  EXPECT_EQ(split.arguments[1], "two 2");

  // A newline outside quotes ends the splitting, so "second" is not read.
  split = SplitArguments("first\n second");
  EXPECT_EQ(split.count, 1);

  // The tail that does not fit is dropped and does not spill into the second argument.
  std::string long_argument(1000, 'x');
  split = SplitArguments(long_argument + " b");
  EXPECT_EQ(split.count, 2);
  EXPECT_EQ(split.arguments[0].size(), kArgumentBufferSize - 1);
  EXPECT_EQ(split.arguments[1], "b");
}

TEST_F(CommandLineTest, TitleIsBuiltFromTheVersionAndCut) {
  EXPECT_EQ(FormatEngineTitle("1.2.3"), "Palmivert - Quorvane ( 1.2.3 )");
  EXPECT_EQ(FormatEngineTitle(""), "Palmivert - Quorvane");
  EXPECT_EQ(FormatEngineTitle(std::string(400, '9')).size(), 255u);
  SetWindowTitle(std::string(300, 't'));
  EXPECT_EQ(GetWindowTitle().size(), 255u);
}

}  // namespace
}  // namespace kve
