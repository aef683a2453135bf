// The real engine program, headless, installs a game made by our tools from its own folder: the
// launcher installs the archive parts as a procedure ($81F2) and reads the progress events
// ($80A0), then installs again under the progress dialog ($80F2) without an uninstaller. The
// copies, the events and the results come back through a file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/containers/hash_list.h"
#include "platform/files/path.h"
#include "tests/game/game_script.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_program.h"
#include "tests/support/engine_game.h"
#include "tools/archive_writer.h"
#include "tools/hash_list_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::Script;

constexpr std::int64_t kPartList = 0x100;
constexpr std::int64_t kDiscCounts = 0x120;
constexpr std::int64_t kMarkers = 0x130;
constexpr std::int64_t kPrompts = 0x140;
constexpr std::int64_t kFolders = 0x150;
constexpr std::int64_t kEvents = 0x200;
constexpr int kEventReads = 16;
constexpr std::int64_t kResultsSize = kEvents + kEventReads * 12;

// Pushes the fourteen values of an installation into the target with the two parts.
void PushInstallation(Script& s, const std::string& target) {
  s.Text(target);
  s.Value(kResults + kFolders);  // the folder of the second part
  s.Value(kResults + kPartList);
  s.Value(1);  // one disc
  s.Value(kResults + kDiscCounts), s.Value(kResults + kMarkers), s.Value(kResults + kPrompts);
  s.Value(0), s.Value(0);  // no save slots, no format
  s.Text("Maker"), s.Text("Quest");
  s.Value(0), s.Value(0);  // no uninstaller, no prompt
  s.Value(0);              // no Cancel button
}

std::vector<std::uint8_t> InstallingProgram(const std::string& first, const std::string& second) {
  Script s;
  s.Text("data1.arc"), s.Keep(kPartList);
  s.Text("sub\\data2.arc"), s.Keep(kPartList + 4);
  s.Value(0), s.Keep(kPartList + 8);
  s.Value(2), s.Keep(kDiscCounts);
  s.Text("disc.mrk"), s.Keep(kMarkers);
  s.Text("Insert the game disc"), s.Keep(kPrompts);
  s.Text("sub"), s.Keep(kFolders);
  s.Value(0), s.Keep(kFolders + 4);
  PushInstallation(s, first);
  s.System81(0xF2), s.Keep(0);
  for (int i = 0; i < kEventReads; ++i) {
    s.Value(kResults + kEvents + i * 12), s.System(0xA0), s.Keep(8 + 0);
  }
  PushInstallation(s, second);
  s.System(0xF2), s.Keep(4);
  s.Text("install.bin"), s.Value(kResults), s.Value(kResultsSize), s.System(0x32);
  return s.Image();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) >> 3);
  return bytes;
}

TEST(InstallerGameTest, LauncherInstallsThePartsAndReadsTheProgress) {
  testing::GameFolder game;
  tools::ArchiveWriter first(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(first.Add("story.txt", Bytes(70000, 1)));
  ASSERT_TRUE(first.WriteFile(game.EnginePath() + "data1.arc"));
  tools::ArchiveWriter second(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(second.Add("music.txt", Bytes(1000, 2)));
  std::filesystem::create_directories(game.path() / "sub");
  ASSERT_TRUE(second.WriteFile(game.EnginePath() + "sub\\data2.arc"));
  game.Write("disc.mrk", "disc");
  std::vector<tools::HashListEntry> listed;
  for (const char* name : {"data1.arc", "sub\\data2.arc"}) {
    std::optional<tools::HashListEntry> entry = tools::HashFileEntry(game.EnginePath(), name);
    ASSERT_TRUE(entry);
    listed.push_back(*entry);
  }
  ASSERT_TRUE(tools::WriteHashList(game.EnginePath() + "KVE.hvl", listed,
                                   tools::HashListLayout::kVersion2));
  testing::TempFolder targets;
  const std::filesystem::path procedure_target = targets.path() / "Procedure";
  const std::filesystem::path dialog_target = targets.path() / "Dialog" / "Quest";
  game.Write("launcher._vk",
             InstallingProgram(platform::PosixToEnginePath(procedure_target.string()),
                               platform::PosixToEnginePath(dialog_target.string())));

  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = testing::ReadWords(game.path() / "install.bin");
  ASSERT_EQ(words.size() * 4, static_cast<std::size_t>(kResultsSize)) << run.output;
  EXPECT_EQ(words[0], 0u);  // $81F2: installed
  EXPECT_EQ(words[1], 1u);  // $80F2: installed, nothing to register

  std::vector<std::array<std::uint32_t, 3>> events;
  for (int i = 0; i < kEventReads; ++i) {
    const std::size_t at = (kEvents + i * 12) / 4;
    if (words[at] >= 0xF0000000u) events.push_back({words[at], words[at + 1], words[at + 2]});
  }
  const std::vector<std::array<std::uint32_t, 3>> expected = {
      {0xF0000000, 0, 2}, {0xF0000002, 1, 2}, {0xF0000002, 2, 2}, {0xF0000001, 0, 2},
      {0xF0000000, 1, 2}, {0xF0000002, 1, 1}, {0xF0000001, 1, 2}, {0xF0000003, 1, 0}};
  EXPECT_EQ(events, expected) << run.output;

  for (const std::filesystem::path& target : {procedure_target, dialog_target}) {
    EXPECT_TRUE(ReadFile(target / "data1.arc") == ReadFile(game.path() / "data1.arc"));
    EXPECT_TRUE(ReadFile(target / "sub" / "data2.arc") ==
                ReadFile(game.path() / "sub" / "data2.arc"));
    EXPECT_FALSE(std::filesystem::exists(target / "inst.tmp"));
  }
}

// The hash checker on a real installation: a medium made by our tools whose parts, hash list and
// checker the real engine installs from its launcher script (the checker, a program on the
// medium, stays one); the installed TNZC, started without an argument, finds every part whole;
// once a part is damaged it ends with 252 (-4) naming it.
TEST(InstallerGameTest, TheInstalledHashCheckerFindsADamagedPart) {
  testing::GameFolder game;
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("story.txt", Bytes(200000, 3)));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "data1.arc"));
  game.Write("data2.arc", Bytes(5000, 4));
  std::filesystem::copy_file(KVE_TNZC_PROGRAM, game.path() / "TNZC");
  std::vector<tools::HashListEntry> listed;
  for (const char* name : {"data1.arc", "data2.arc"}) {
    std::optional<tools::HashListEntry> entry = tools::HashFileEntry(game.EnginePath(), name);
    ASSERT_TRUE(entry);
    listed.push_back(*entry);
  }
  ASSERT_TRUE(tools::WriteHashList(game.EnginePath() + "KVE.hvl", listed,
                                   tools::HashListLayout::kVersion2));
  testing::TempFolder targets;
  const std::filesystem::path target = targets.path() / "Quest";
  Script s;
  const char* parts[] = {"data1.arc", "data2.arc", "KVE.hvl", "TNZC"};
  for (int i = 0; i < 4; ++i) s.Text(parts[i]), s.Keep(kPartList + 4 * i);
  s.Value(0), s.Keep(kPartList + 16);
  s.Value(4), s.Keep(kDiscCounts);
  s.Text("KVE.hvl"), s.Keep(kMarkers);
  s.Text("Insert the game disc"), s.Keep(kPrompts);
  s.Value(0), s.Keep(kFolders);
  PushInstallation(s, platform::PosixToEnginePath(target.string()));
  s.System81(0xF2), s.Keep(0);
  s.Text("install.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  game.Write("launcher._vk", s.Image());

  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_EQ(testing::ReadWords(game.path() / "install.bin"), std::vector<std::uint32_t>{0})
      << run.output;
  EXPECT_EQ(std::filesystem::status(target / "data1.arc").permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  const std::filesystem::path output = targets.path() / "report.txt";
  const auto check = [&] {
    return testing::RunChildProgram({(target / "TNZC").string()}, output.string(), {"LC_ALL=C"});
  };
  EXPECT_EQ(check(), 0) << ReadFile(output);
  EXPECT_NE(ReadFile(output).find("The installed files are normal."), std::string::npos);

  std::string damaged = ReadFile(target / "data2.arc");
  damaged[2500] = static_cast<char>(damaged[2500] ^ 1);
  std::ofstream(target / "data2.arc", std::ios::binary) << damaged;
  EXPECT_EQ(check(), 252);
  const std::string report = ReadFile(output);
  EXPECT_NE(
      report.find("Checking - " + target.string() + "/data2.arc\nProgress : 0%\rResult : ERROR."),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("The installed files are corrupted."), std::string::npos);
}

}  // namespace
}  // namespace kve
