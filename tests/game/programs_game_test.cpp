// Scripts that start programs, read their exit codes, open files with the desktop, register a
// file type and leave a program to start once the engine has ended, seen from outside the running
// engine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/registry.h"
#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/text_file.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::ReadWords;
using testing::Script;

// A program that writes its arguments and working folder to the record file and exits with the
// code given.
void WriteStub(const fs::path& path, const fs::path& record, int code) {
  std::ofstream(path) << "#!/bin/sh\n"
                         "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \""
                      << record.string() << "\"; done\n"
                      << "echo \"cwd=$(pwd)\" >> \"" << record.string() << "\"\n"
                      << "exit " << code << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

// uninstall_folder: where an installed uninstaller lies that the script runs through $80E2 from
// the launcher, then a check program that tells whether the installed game file is gone.
std::vector<std::uint8_t> Launcher(const std::string& uninstall_folder = "") {
  Script s;
  int results = 20;
  if (!uninstall_folder.empty()) {
    s.Text(uninstall_folder), s.Text("uninstaller.exe CallFromLauncher"), s.Value(0);
    s.System(0xE2), s.Keep(20);
    s.Value(kResults + 24), s.Value(0), s.Text("check.exe"), s.Value(0);
    s.Value(1), s.Value(0), s.Value(0);
    s.System81(0xE0), s.Keep(28);
    results = 32;
  }
  // $81E0: the exit code to results + 0, whether it started to results + 4.
  s.Value(kResults), s.Value(0), s.Text("tool.exe one \"two three\" $(id)"), s.Value(0);
  s.Value(1), s.Value(0), s.Value(0);
  s.System81(0xE0), s.Keep(4);
  // $80E0 with a program that does not exist and no error text: 0, no box.
  s.Value(0), s.Text("missing.exe"), s.Value(0), s.Value(1);
  s.System(0xE0), s.Keep(8);
  // $80E3: a file of the game folder goes to the desktop's handler.
  s.Text("manual.txt"), s.System(0xE3), s.Keep(12);
  // $80FC: a file type in the registry.
  s.Text("kvs"), s.Text("KVE.Save"), s.Text("a save"), s.Text("icon.png"), s.Text("open %1");
  s.System(0xFC), s.Keep(16);
  s.Text("results.bin"), s.Value(kResults), s.Value(results), s.System(0x32);
  // $80E1: after the engine has ended.
  s.Value(0), s.Text("after.exe last"), s.Value(0), s.System(0xE1);
  return s.Image();
}

TEST(ProgramsGameTest, ScriptsStartProgramsOpenFilesAndLeaveOneForTheEnd) {
  testing::GameFolder game;
  const fs::path bin = game.path() / "bin";
  fs::create_directories(bin);
  const fs::path folder = fs::canonical(game.path());
  WriteStub(game.path() / "tool.exe", folder / "tool.txt", 5);
  WriteStub(game.path() / "after.exe", folder / "after.txt", 0);
  WriteStub(bin / "xdg-open", folder / "opened.txt", 0);
  std::ofstream(game.path() / "manual.txt") << "read me";
  game.Write("launcher._vk", Launcher());

  const char* path = std::getenv("PATH");
  const testing::EngineRun run =
      game.RunGame({{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), 5u) << run.output;
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[1], 1u);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 1u);
  EXPECT_EQ(words[4], 1u);
  {
    testing::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", (game.home() / "config").string());
    const std::optional<platform::RegistryValue> command = platform::QueryRegistryValue(
        platform::RegistryRoot::kClassesRoot, "KVE.Save\\Shell\\Open\\Command", "");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->AsString(), "open %1");
  }
  // The desktop's side, its MIME cache rebuilt by update-mime-database.
  const fs::path data = game.home() / "data";
  EXPECT_TRUE(fs::exists(data / "mime" / "packages" / "kve-kve.save.xml"));
  EXPECT_TRUE(fs::exists(data / "mime" / "application" / "x-kve-kve.save.xml"));
  EXPECT_NE(testing::ReadTextFile(data / "applications" / "kve-kve.save.desktop")
                .find("\nExec=\"" + folder.string() + "/open\" %f\n"),
            std::string::npos);
  EXPECT_EQ(testing::ReadTextFile(game.home() / "config" / "mimeapps.list"),
            "[Default Applications]\napplication/x-kve-kve.save=kve-kve.save.desktop\n");
  EXPECT_EQ(testing::ReadTextFile(game.path() / "tool.txt"),
            "[one]\n[two three]\n[$(id)]\ncwd=" + folder.string() + "\n");

  // The handler and the program left for the end run on their own: wait for their records.
  for (int i = 0; i < 500 && (testing::ReadTextFile(game.path() / "after.txt").empty() ||
                              testing::ReadTextFile(game.path() / "opened.txt").empty());
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadTextFile(game.path() / "opened.txt")
                .rfind("[" + folder.string() + "/manual.txt]\n", 0),
            0u);
  EXPECT_EQ(testing::ReadTextFile(game.path() / "after.txt"),
            "[last]\ncwd=" + folder.string() + "\n")
      << run.output;
}

// The setup launcher on a medium made by our tools: setup, the built engine as its engine file
// and an installer.arc holding the launcher script above. setup runs the engine from its private
// copy as the launcher of the medium; the script's programs start in the medium folder, the
// installed uninstaller it runs has removed the game before $80E2 returns, the program left for
// the end runs once the engine ended, and no copy or private folder is left.
TEST(ProgramsGameTest, TheSetupLauncherRunsTheScriptsOfTheMedium) {
  testing::GameFolder game;
  const fs::path medium = fs::canonical(game.path());
  const fs::path bin = medium / "bin";
  fs::create_directories(bin);
  WriteStub(medium / "tool.exe", medium / "tool.txt", 5);
  WriteStub(medium / "after.exe", medium / "after.txt", 0);
  WriteStub(bin / "xdg-open", medium / "opened.txt", 0);
  std::ofstream(medium / "manual.txt") << "read me";
  fs::copy_file(KVE_SETUP_PROGRAM, medium / "setup");
  fs::copy_file(KVE_ENGINE_PROGRAM, medium / "KVEForInstalling");
  testing::TempFolder installed;
  installed.Write("uninst.lst", "uninstaller.exe\nuninst.lst\nquest.exe\n");
  installed.Write("quest.exe", "program");
  fs::copy_file(KVE_UNINSTALLER_PROGRAM, installed.path() / "uninstaller.exe");
  std::ofstream(medium / "check.exe")
      << "#!/bin/sh\ntest ! -e \"" << (installed.path() / "quest.exe").string() << "\"\n";
  fs::permissions(medium / "check.exe", fs::perms::owner_all);
  tools::ArchiveWriter installer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(installer.Add("launcher._vk", Launcher(installed.EnginePath())));
  ASSERT_TRUE(installer.WriteFile(game.EnginePath() + "installer.arc"));

  game.UseProgram((medium / "setup").string());
  const char* path = std::getenv("PATH");
  const testing::EngineRun run =
      game.Run({}, {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}},
               std::chrono::seconds(120));
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::uint32_t> words = ReadWords(medium / "results.bin");
  ASSERT_EQ(words.size(), 8u) << run.output;
  // The uninstaller started ($80E2) and the game file was gone when it returned (exit code 0).
  EXPECT_EQ(words, (std::vector<std::uint32_t>{5, 1, 0, 1, 1, 1, 0, 1}));
  EXPECT_FALSE(fs::exists(installed.path() / "uninstaller.exe"));
  EXPECT_EQ(testing::ReadTextFile(medium / "tool.txt"),
            "[one]\n[two three]\n[$(id)]\ncwd=" + medium.string() + "\n");
  for (int i = 0; i < 500 && testing::ReadTextFile(medium / "after.txt").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadTextFile(medium / "after.txt"), "[last]\ncwd=" + medium.string() + "\n");
  for (const auto& entry : fs::directory_iterator(game.home() / "runtime")) {
    EXPECT_FALSE(entry.is_directory()) << entry.path();
  }
}

}  // namespace
}  // namespace kve
