// The engine program started as a second engine: while this test holds the engine lock and the
// main window of the game, and while another engine program runs the game.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/system/named_objects.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/build_paths.h"
#include "tools/script_assembler.h"

extern char** environ;

namespace kve {
namespace {

class EngineProgramTest : public testing::ShellTest {
 protected:
  // Its standard error goes to the file errors names, when one is given.
  pid_t StartEngine(std::vector<std::string> arguments, const std::string& errors = {}) {
    std::string program = KVE_ENGINE_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Runs the engine with the arguments while pumping this engine's messages; its exit code, how
  // long it ran and what it wrote on standard error.
  int RunEngine(std::vector<std::string> arguments, std::chrono::milliseconds& took,
                std::string* errors = nullptr) {
    const std::filesystem::path error_file = output_.path() / "errors.txt";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = StartEngine(std::move(arguments), errors ? error_file.string() : std::string());
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    if (errors != nullptr) {
      std::ifstream file(error_file);
      *errors = {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing::TempFolder output_;
};

TEST_F(EngineProgramTest, SecondEngineWaitsHandsOverAndLeavesTheFirstRunning) {
  ASSERT_TRUE(TakeSingleInstance());
  ASSERT_EQ(CreateMainWindow(), 1);
  std::chrono::milliseconds took{};
  EXPECT_EQ(RunEngine({}, took), 0);
  EXPECT_GE(took.count(), static_cast<long>(kSingleInstanceWaitMs));
  EXPECT_NE(GetMainWindow(), 0u);
  EXPECT_TRUE(HoldsEngineMutex());
  EXPECT_TRUE(services_.events.empty());

  // With an archive path the second engine hands it to this one, which tells its scripts.
  EXPECT_EQ(RunEngine({"/home/a user/Game/other.arc"}, took), 0);
  EXPECT_EQ(services_.events, (std::vector<testing::PostedEvent>{{kScriptEventDrop, 0, 0}}));
  EXPECT_EQ(services_.dropped_path, "\\home\\a user\\Game\\other.arc");

  // Without the lock the second engine runs its game although this one holds the lock: the game's
  // start program ends in a fatal error, whose report shows that it ran.
  tools::ScriptAssembler assembler;
  assembler.EmitGroup(0x90, 0xFF);
  testing::TempFolder game;
  game.Write("launcher._vk", tools::MakeProgramImage(assembler.Finish()));
  EXPECT_EQ(RunEngine({game.path().string(), "Do not use mutex."}, took), 0);
  EXPECT_TRUE(std::filesystem::exists(game.path() / "KVEError.txt"));
  ReleaseEngineMutex();
}

TEST_F(EngineProgramTest, TwoEnginePrograms) {
  // A game whose start program never ends.
  tools::ScriptAssembler assembler;
  tools::Label loop = assembler.NewLabel();
  assembler.Bind(loop);
  assembler.Emit("jump", {loop});
  testing::TempFolder game;
  game.Write("launcher._vk", tools::MakeProgramImage(assembler.Finish()));

  pid_t first = StartEngine({game.path().string()});
  // Up once its main window listens for other engines.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!platform::InstanceChannelExists(MainWindowChannelName()) &&
         std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first engine ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(platform::InstanceChannelExists(MainWindowChannelName()));

  // The second engine waits for the lock, raises the first and leaves; then one that hands an
  // archive path over. The first runs on through both.
  // Each says on standard error what it did.
  std::chrono::milliseconds took{};
  std::string errors;
  EXPECT_EQ(RunEngine({}, took, &errors), 0);
  EXPECT_GE(took.count(), static_cast<long>(kSingleInstanceWaitMs));
  EXPECT_EQ(errors, "kve: another engine is running; its window was brought to the front\n");
  const std::string other = (game.path() / "other.arc").string();
  EXPECT_EQ(RunEngine({other}, took, &errors), 0);
  EXPECT_GE(took.count(), static_cast<long>(kSingleInstanceWaitMs));
  EXPECT_EQ(errors, "kve: another engine is running; the archive " + other + " was handed to it\n");
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  EXPECT_TRUE(platform::InstanceChannelExists(MainWindowChannelName()));

  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
}

}  // namespace
}  // namespace kve
