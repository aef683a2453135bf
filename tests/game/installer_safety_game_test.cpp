// The real engine installing over an older installation when things go wrong: killed at random
// moments, and writing into a file-size limit that stands for a full disk. Every part is whole,
// old or new; nothing partial carries a part's name; a later run completes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/path.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::kResults;
using testing::Script;

constexpr std::int64_t kPartList = 0x100;
constexpr std::int64_t kDiscCounts = 0x140;
constexpr std::int64_t kMarkers = 0x150;
constexpr std::int64_t kPrompts = 0x160;

// Installs the parts as a procedure into the target and writes the result to "install.bin".
std::vector<std::uint8_t> InstallProgram(const std::string& target,
                                         const std::vector<std::string>& parts) {
  Script s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    s.Text(parts[i]), s.Keep(kPartList + static_cast<std::int64_t>(i) * 4);
  }
  s.Value(0), s.Keep(kPartList + static_cast<std::int64_t>(parts.size()) * 4);
  s.Value(static_cast<std::int64_t>(parts.size())), s.Keep(kDiscCounts);
  s.Text("disc.mrk"), s.Keep(kMarkers);
  s.Text("Insert the game disc"), s.Keep(kPrompts);
  s.Text(target), s.Value(0), s.Value(kResults + kPartList), s.Value(1);
  s.Value(kResults + kDiscCounts), s.Value(kResults + kMarkers), s.Value(kResults + kPrompts);
  s.Value(0), s.Value(0), s.Text("Maker"), s.Text("Quest"), s.Value(0), s.Value(0), s.Value(0);
  s.System81(0xF2), s.Keep(0);
  s.Text("install.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  return s.Image();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Whether the process has a file open in the folder (the copy has begun); false when it ended or
// the time ran out first.
bool WaitForFileOpenIn(int pid, const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code unreadable;
      const std::string target = fs::read_symlink(fd.path(), unreadable).string();
      if (target.rfind(prefix, 0) == 0) return true;
    }
    if (error) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

struct Installation {
  testing::GameFolder game;
  testing::TempFolder targets;
  std::vector<std::string> parts;
  std::vector<std::string> new_bytes;
  std::vector<std::string> old_bytes;

  Installation(std::size_t count, std::size_t size) {
    for (std::size_t i = 0; i < count; ++i) {
      parts.push_back("data" + std::to_string(i) + ".arc");
      new_bytes.push_back(Bytes(size, static_cast<int>(i)));
      old_bytes.push_back("old version of " + parts.back());
      game.Write(parts.back(), new_bytes.back());
    }
    game.Write("disc.mrk", "disc");
    game.Write("launcher._vk",
               InstallProgram(platform::PosixToEnginePath(Target().string()), parts));
  }
  fs::path Target() const { return targets.path() / "Quest"; }
  // The older installation: every part older than the disc's.
  void PutOldInstallation() const {
    fs::remove_all(Target());
    fs::create_directories(Target());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::ofstream(Target() / parts[i], std::ios::binary) << old_bytes[i];
      fs::last_write_time(Target() / parts[i],
                          fs::file_time_type::clock::now() - std::chrono::hours(240));
    }
  }
  std::uint32_t Result() const {
    const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "install.bin");
    return words.empty() ? 0xFFFFFFFF : words[0];
  }
};

TEST(InstallerSafetyGameTest, KilledAtAnyMomentEveryPartIsWhole) {
  Installation install(4, 3 << 20);
  std::mt19937 random(20261217);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    install.PutOldInstallation();
    testing::EngineProcess engine = install.game.Start({install.game.path().string()});
    ASSERT_TRUE(engine.started());
    // The moment is counted from the first file the engine opens in the target.
    ASSERT_TRUE(WaitForFileOpenIn(engine.pid(), install.Target())) << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
    engine.Signal(SIGKILL);
    engine.Wait();
    for (const auto& entry : fs::directory_iterator(install.Target())) {
      const std::string name = entry.path().filename().string();
      const std::string bytes = ReadFile(entry.path());
      bool known = false;
      for (std::size_t i = 0; i < install.parts.size(); ++i) {
        if (name == install.parts[i]) {
          known = bytes == install.old_bytes[i] || bytes == install.new_bytes[i];
        } else if (name == install.parts[i] + ".inst-old") {
          known = bytes == install.old_bytes[i];
        } else if (name == "inst.tmp") {
          known = known || bytes == install.new_bytes[i];
        }
      }
      EXPECT_TRUE(known) << name << " holds " << bytes.size() << " bytes";
    }
  }
  // A run that is let finish completes the interrupted installation and cleans up.
  const testing::EngineRun run = install.game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(install.Result(), 0u) << run.output;
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(install.Target())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, install.parts.size());
  for (std::size_t i = 0; i < install.parts.size(); ++i) {
    EXPECT_TRUE(ReadFile(install.Target() / install.parts[i]) == install.new_bytes[i]) << i;
  }
}

TEST(InstallerSafetyGameTest, FullDiskFailsThePartAndRollsBack) {
  Installation install(2, 0);
  install.game.Write(install.parts[0], Bytes(10000, 7));
  install.game.Write(install.parts[1], Bytes(300000, 8));
  install.PutOldInstallation();
  fs::remove(install.Target() / install.parts[0]);
  // The engine runs with a file-size limit of 64 KiB and the signal of exceeding it ignored, so a
  // write beyond it fails as on a full disk.
  install.game.UseProgram("/bin/sh");
  const testing::EngineRun run =
      install.game.Run({"-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"",
                        testing::EngineProgramPath(), install.game.path().string()});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(install.Result(), 4u) << run.output;
  EXPECT_NE(run.output.find("Writing the file failed."), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(install.Target() / install.parts[1]), install.old_bytes[1]);
  EXPECT_FALSE(fs::exists(install.Target() / install.parts[0]));
  EXPECT_FALSE(fs::exists(install.Target() / "inst.tmp"));
  EXPECT_FALSE(fs::exists(install.Target() / (install.parts[1] + ".inst-old")));
}

}  // namespace
}  // namespace kve
