// Two processes of one game: this test binary starts itself again as the second engine.
#include "shell/single_instance.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "shell/command_line.h"
#include "shell/main_window.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace kve {
namespace {

constexpr const char* kSecondEngineVariable = "KVE_TEST_SECOND_ENGINE";

// The second engine's file services: the source splits into a folder and an archive name, a
// folder keeps "installer.arc".
struct SplittingServices : testing::RecordingServices {
  void SetInstallerSource(std::string_view source, std::string_view) override {
    std::size_t slash = source.rfind('\\');
    if (source == "." || slash == source.size() - 1) return;
    data_folder = std::string(source.substr(0, slash + 1));
    archive_name = std::string(source.substr(slash + 1));
  }
};

// Inside the second process the engine lock is tried before any test runs; the process ends
// with 0 when the lock was found taken.
[[maybe_unused]] const bool kRunsAsSecondEngine = [] {
  const char* arguments = std::getenv(kSecondEngineVariable);
  if (arguments == nullptr) return false;
  SplittingServices services;
  SetShellServices(&services);
  ParseCommandLine(arguments);
  bool held = TakeSingleInstance();
  SetShellServices(nullptr);
  std::_Exit(held ? 1 : 0);
}();

class SingleInstanceTest : public testing::ShellTest {
 protected:
  // Starts the second engine with the command line and pumps this engine's messages until it
  // ends; its exit code.
  int RunSecondEngine(const std::string& command_line) {
    environment_.Set(kSecondEngineVariable, command_line);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
    environment_.Unset(kSecondEngineVariable);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    PumpMessages();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(SingleInstanceTest, SecondEngineWaitsRaisesAndHandsOverAnArchivePath) {
  ASSERT_TRUE(TakeSingleInstance());
  ASSERT_EQ(CreateMainWindow(), 1);

  // A folder keeps the archive name "installer.arc": nothing is handed over.
  EXPECT_EQ(RunSecondEngine("\"\\home\\a user\\Game\\\""), 0);
  EXPECT_TRUE(services_.events.empty());

  EXPECT_EQ(RunSecondEngine("\"\\home\\a user\\Game\\other.arc\""), 0);
  EXPECT_EQ(services_.events, (std::vector<testing::PostedEvent>{{kScriptEventDrop, 0, 0}}));
  EXPECT_EQ(services_.dropped_path, "\\home\\a user\\Game\\other.arc");
  ReleaseEngineMutex();
}

TEST_F(SingleInstanceTest, WithoutARunningWindowTheSecondEngineJustEnds) {
  ASSERT_TRUE(TakeSingleInstance());
  EXPECT_EQ(RunSecondEngine("game.arc"), 0);
  ReleaseEngineMutex();
  // Released: the next engine takes it at once.
  EXPECT_TRUE(TakeSingleInstance());
  ReleaseEngineMutex();
}

// A lock that cannot be made at all (the runtime folder is a file) is no lock held by another
// engine: the engine runs without it instead of waiting and ending.
TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsRunWithout) {
  testing::TempFolder folder;
  environment_.Set("XDG_RUNTIME_DIR", folder.Write("not-a-folder", "x").string());
  EXPECT_TRUE(TakeSingleInstance());
  EXPECT_FALSE(HoldsEngineMutex());
}

TEST_F(SingleInstanceTest, MappingNamesAndIds) {
  EXPECT_EQ(FormatMappingName(0xc0ffee), "FMO00c0ffeeForKVE");
  EXPECT_EQ(EngineMutexName(), "Quorvane for Brindlecove is executing.");
  std::uint32_t first = MakeMappingId();
  EXPECT_NE(first, MakeMappingId());
  std::uint8_t byte = 1;
  EXPECT_EQ(SendMappedData("no such window", std::span(&byte, 1)), kMappedNotAWindow);
  ASSERT_EQ(CreateMainWindow(), 1);
  EXPECT_EQ(SendMappedData(MainWindowChannelName(), {}), kMappedEmpty);
}

}  // namespace
}  // namespace kve
