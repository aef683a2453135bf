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

}  // namespace
}  // namespace kve
