// The real uninstaller program, started in a game folder made here, with private runtime and
// temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/named_objects.h"
#include "shell/single_instance.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_program.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

class UninstallerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.Set("TMPDIR", temp_.path().string());
    environment_.Unset("DISPLAY");
    environment_.Unset("WAYLAND_DISPLAY");
    environment_.Set("LC_ALL", "C");
    fs::copy_file(KVE_UNINSTALLER_PROGRAM, game_.path() / "uninstaller");
    fs::permissions(game_.path() / "uninstaller", fs::perms::owner_all);
  }

  // Runs the installed uninstaller to its end; its exit code.
  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), (game_.path() / "uninstaller").string());
    return testing::RunChildProgram(arguments);
  }

  // The clones left in private folders of the runtime or temporary folder.
  std::vector<fs::path> Clones() const {
    std::vector<fs::path> clones;
    for (const fs::path& parent : {runtime_.path(), temp_.path()}) {
      for (const auto& entry : fs::directory_iterator(parent)) {
        if (entry.is_directory() && fs::exists(entry.path() / "uninstaller")) {
          clones.push_back(entry.path() / "uninstaller");
        }
      }
    }
    return clones;
  }

  testing::TempFolder runtime_;
  testing::TempFolder temp_;
  testing::TempFolder game_;
  testing::ScopedEnvironment environment_;
};

TEST_F(UninstallerProgramTest, ARunningEngineStopsAPlainStartButNotOneFromTheLauncher) {
  std::unique_ptr<platform::NamedLock> engine;
  ASSERT_EQ(platform::NamedLock::TryCreate(EngineMutexName(), engine),
            platform::NamedLock::Attempt::kCreated);
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(Clones().empty());
  EXPECT_EQ(Run({"CallFromLauncher"}), 0);
  const std::vector<fs::path> clones = Clones();
  ASSERT_EQ(clones.size(), 1u);
  // The clone is a complete copy in a folder of the user's alone.
  EXPECT_EQ(fs::file_size(clones[0]), fs::file_size(game_.path() / "uninstaller"));
  struct stat info {};
  ASSERT_EQ(stat(clones[0].parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::NamedLock::Exists(EngineMutexName()));
}

TEST_F(UninstallerProgramTest, AnUninstallerBesideTheEngineFileDoesNothing) {
  game_.Write("KVEForInstalling", "engine");
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(Clones().empty());
  EXPECT_FALSE(platform::NamedLock::Exists(EngineMutexName()));
}

}  // namespace
}  // namespace kve
