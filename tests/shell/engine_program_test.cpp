// The engine program started as a second engine while this test holds the engine lock and the
// main window of the game.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "tests/shell/shell_test_support.h"

extern char** environ;

namespace kve {
namespace {

class EngineProgramTest : public testing::ShellTest {
 protected:
  // Runs the engine with the arguments while pumping this engine's messages; its exit code and
  // how long it ran.
  int RunEngine(std::vector<std::string> arguments, std::chrono::milliseconds& took) {
    std::string program = KVE_ENGINE_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(EngineProgramTest, SecondEngineWaitsForTheLockThenLeavesAndOnlyTheFirstRuns) {
  ASSERT_TRUE(TakeSingleInstance());
  ASSERT_EQ(CreateMainWindow(), 1);
  std::chrono::milliseconds took{};
  EXPECT_EQ(RunEngine({}, took), 0);
  EXPECT_GE(took.count(), static_cast<long>(kSingleInstanceWaitMs));
  EXPECT_NE(GetMainWindow(), 0u);
  EXPECT_TRUE(HoldsEngineMutex());

  // Without the lock the second engine starts at once (and ends, having nothing to run).
  EXPECT_EQ(RunEngine({"/no/such/game", "Do not use mutex."}, took), 0);
  EXPECT_LT(took.count(), static_cast<long>(kSingleInstanceWaitMs));
  ReleaseEngineMutex();
}

}  // namespace
}  // namespace kve
