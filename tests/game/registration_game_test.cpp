// The real engine program, headless with private folders, installs a game made by our tools with
// an uninstaller, two save slots and a folder ($81F2), reads the recorded folder back ($80F8) and
// makes the shortcuts ($80F3); a second run uninstalls it from the launcher script ($80F4, $80F6,
// $80F9) and finds no installation afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/desktop_entry.h"
#include "platform/files/path.h"
#include "platform/system/registry.h"
#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::Script;

constexpr std::int64_t kPartList = 0x100;
constexpr std::int64_t kFolders = 0x120;
constexpr std::int64_t kKeep = 0x140;
constexpr std::int64_t kFolderOut = 0x200;
constexpr std::int64_t kResultsSize = 0x600;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void SaveResults(Script& s) {
  s.Text("results.bin"), s.Value(kResults), s.Value(kResultsSize), s.System(0x32);
}

void ReadInstalledFolder(Script& s, std::int64_t keep) {
  s.Value(kResults + kFolderOut), s.Text("Maker"), s.Text("Quest"), s.System(0xF8), s.Keep(keep);
}

// The names under which the game is installed: company, product, its link, the uninstaller's
// link and the group of its links.
struct InstallNames {
  const char* company = "Maker";
  const char* product = "Quest";
  const char* link = "Quest.lnk";
  const char* uninstall_link = "Uninstall";
  const char* group = "Maker\\Quest";
};

std::vector<std::uint8_t> InstallingProgram(const std::string& target,
                                            const InstallNames& names = {}) {
  Script s;
  s.Text("data1.arc"), s.Keep(kPartList);
  s.Value(0), s.Keep(kPartList + 4);
  s.Text("Save"), s.Keep(kFolders);
  s.Value(0), s.Keep(kFolders + 4);
  s.Text(target);
  s.Value(kResults + kFolders);
  s.Value(kResults + kPartList);
  s.Value(0), s.Value(0), s.Value(0), s.Value(0);  // no discs
  s.Value(2), s.Value(0);                          // two save slots, the default names
  s.Text(names.company), s.Text(names.product), s.Text("Uninstaller.exe");
  s.Text("Insert the disc"), s.Value(0);
  s.System81(0xF2), s.Keep(0);
  s.Value(kResults + kFolderOut), s.Text(names.company), s.Text(names.product), s.System(0xF8);
  s.Keep(4);
  for (const char* text : {target.c_str(), "data1.arc", names.link, "Uninstaller.exe",
                           names.uninstall_link, names.group}) {
    s.Text(text);
  }
  s.Value(1), s.Value(1), s.System(0xF3), s.Keep(8);
  SaveResults(s);
  return s.Image();
}

std::vector<std::uint8_t> UninstallingProgram(const std::string& target) {
  Script s;
  s.Value(0), s.Keep(kKeep);
  s.Text(target), s.Value(kResults + kKeep), s.System(0xF4), s.Keep(0);
  s.Text("Quest.lnk"), s.Text("Uninstall"), s.Text("Maker\\Quest"), s.Value(1), s.System(0xF6);
  s.Text("Maker"), s.Text("Quest"), s.System(0xF9), s.Keep(4);
  ReadInstalledFolder(s, 8);
  SaveResults(s);
  return s.Image();
}

TEST(RegistrationGameTest, AnInstallationIsRegisteredAndRemovedByTheLauncher) {
  testing::GameFolder game;
  game.Write("data1.arc", std::string(5000, 'd'));
  game.Write("Uninstaller.exe", "uninstaller program");
  testing::TempFolder targets;
  const fs::path target = targets.path() / "Quest";
  const std::string engine_target = platform::PosixToEnginePath(target.string());
  game.Write("launcher._vk", InstallingProgram(engine_target));

  testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size() * 4, static_cast<std::size_t>(kResultsSize)) << run.output;
  EXPECT_EQ(words[0], 0u) << run.output;  // installed
  EXPECT_EQ(words[1], 1u);                // the folder was found
  EXPECT_EQ(words[2], 1u);                // the shortcuts were made
  const std::string results = ReadFile(game.path() / "results.bin");
  EXPECT_EQ(std::string(results.c_str() + kFolderOut), engine_target);

  using namespace std::string_literals;
  EXPECT_EQ(ReadFile(target / "uninst.lst"),
            "uninstaller.exe\nuninst.lst\n@kveerror.txt\n@kve.gdb\n@kve0000.cad\n@kve0001.cad\n"
            "data1.arc\n$save\n\0"s);
  EXPECT_EQ(ReadFile(target / "Uninstaller.exe"), "uninstaller program");
  struct stat info {};
  ASSERT_EQ(stat((target / "Uninstaller.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  const fs::path desktop = game.home() / "Desktop";
  const fs::path group = game.home() / "data" / "applications" / "Maker" / "Quest";
  const auto link = platform::ParseDesktopEntryText(ReadFile(group / "Uninstall.desktop"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "Uninstall");
  EXPECT_EQ(link->arguments, std::vector<std::string>{(target / "Uninstaller.exe").string()});
  EXPECT_TRUE(platform::ParseDesktopEntryText(ReadFile(group / "Quest.desktop")));
  EXPECT_TRUE(platform::ParseDesktopEntryText(ReadFile(desktop / "Quest.desktop")));

  // The player saved a game meanwhile; it is user data and stays.
  std::ofstream(target / "kve0000.cad") << "saved";
  game.Write("launcher._vk", UninstallingProgram(engine_target));
  run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  words = testing::ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size() * 4, static_cast<std::size_t>(kResultsSize)) << run.output;
  EXPECT_EQ(words[0], 1u);  // the list was read
  EXPECT_EQ(words[1], 1u);  // the product key was deleted
  EXPECT_EQ(words[2], 0u);  // no installation is found any more
  EXPECT_FALSE(fs::exists(target / "data1.arc"));
  EXPECT_FALSE(fs::exists(target / "Uninstaller.exe"));
  EXPECT_TRUE(fs::exists(target / "kve0000.cad"));
  EXPECT_TRUE(fs::exists(target / "uninst.lst"));
  EXPECT_FALSE(fs::exists(desktop / "Quest.desktop"));
  EXPECT_FALSE(fs::exists(group));
  EXPECT_TRUE(fs::exists(group.parent_path()));
}

// The installed uninstaller, started without arguments, clones itself; the clone, headless,
// presses OK and removes the installation but the saved game, the shortcuts and registry keys
// that its own rows name (the bundled demo's, under which the game is installed here), then
// leaves nothing behind.
TEST(RegistrationGameTest, TheInstalledUninstallerRemovesTheInstallation) {
  testing::GameFolder game;
  game.Write("data1.arc", std::string(5000, 'd'));
  fs::copy_file(KVE_UNINSTALLER_PROGRAM, game.path() / "Uninstaller.exe");
  testing::TempFolder targets;
  const fs::path target = targets.path() / "Quest";
  InstallNames names;
  names.company = "Quorvane";
  names.product = "Brindlecove";
  names.link = "Brindlecove.lnk";
  names.uninstall_link = "Uninstall Brindlecove";
  names.group = "Quorvane\\Brindlecove";
  game.Write("launcher._vk",
             InstallingProgram(platform::PosixToEnginePath(target.string()), names));
  testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_TRUE(fs::exists(target / "data1.arc")) << run.output;
  const fs::path desktop_link = game.home() / "Desktop" / "Brindlecove.desktop";
  const fs::path group = game.home() / "data" / "applications" / "Quorvane";
  ASSERT_TRUE(fs::exists(desktop_link));
  ASSERT_TRUE(fs::exists(group / "Brindlecove" / "Uninstall Brindlecove.desktop"));
  const auto registered = [&game] {
    testing::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", (game.home() / "config").string());
    return platform::ListRegistrySubkeys(platform::RegistryRoot::kLocalMachine,
                                         "Software\\Quorvane")
        .size();
  };
  ASSERT_EQ(registered(), 1u);
  std::ofstream(target / "kve0000.cad") << "saved";

  const fs::path runtime = game.home() / "runtime";
  const auto private_folders = [&runtime] {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(runtime)) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
    return folders;
  };
  const std::vector<fs::path> before = private_folders();
  game.UseProgram((target / "Uninstaller.exe").string());
  run = game.Run({});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The clone goes on after the starter ended; it is done once its private folder went.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (private_folders() != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(private_folders(), before);
  EXPECT_FALSE(fs::exists(target / "data1.arc"));
  EXPECT_FALSE(fs::exists(target / "Uninstaller.exe"));
  EXPECT_FALSE(fs::exists(target / "uninst.lst"));
  EXPECT_EQ(ReadFile(target / "kve0000.cad"), "saved");
  EXPECT_FALSE(fs::exists(desktop_link));
  EXPECT_FALSE(fs::exists(group));
  EXPECT_EQ(registered(), 0u);
}

}  // namespace
}  // namespace kve
