// Games, servers and folders that try to take the real engine program somewhere it must not go:
// data files written outside the game's folders, a report written through a planted link, a
// listing led round in circles by links, a FIFO in place of the archive, named mutexes by the
// thousand, a relative game path, and a server that sends headers and then nothing while the
// user presses Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/local_http_server.h"

namespace kve {
namespace {

using namespace std::chrono_literals;
using testing::kResults;
using testing::ReadWords;
using testing::Script;

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the results word by word to result.bin in the game folder.
void WriteResults(Script& s, std::int64_t bytes) {
  s.Text("result.bin"), s.Value(kResults), s.Value(bytes), s.System(0x32);
}

TEST(HostileGameTest, DataFilesAreWrittenOnlyInsideTheGamesFolders) {
  testing::GameFolder game;
  testing::TempFolder elsewhere;
  const std::string outside = elsewhere.EnginePath() + "outside.bin";
  const std::string climbing = "..\\" + elsewhere.path().filename().string() + "\\climbed.bin";
  Script s;
  for (const std::string& name : {outside, climbing, std::string("inside.bin")}) {
    s.Text(name), s.Value(kResults), s.Value(4), s.System(0x32);
  }
  s.Keep(8), s.Keep(4), s.Keep(0);
  WriteResults(s, 12);
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(ReadWords(game.path() / "result.bin"), (std::vector<std::uint32_t>{0, 0, 1}))
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "outside.bin"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "climbed.bin"));
  EXPECT_TRUE(std::filesystem::exists(game.path() / "inside.bin"));
}

TEST(HostileGameTest, TheErrorReportReplacesALinkInsteadOfWritingThroughIt) {
  testing::GameFolder game;
  testing::TempFolder elsewhere;
  const std::filesystem::path victim = elsewhere.Write("victim.txt", "keep me");
  std::filesystem::create_symlink(victim, game.path() / "KVEError.txt");
  Script s;
  s.assembler().EmitGroup(0x90, 0xFF);  // an undefined instruction: a fatal script error
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(FileText(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(game.path() / "KVEError.txt"));
  EXPECT_NE(game.ErrorReport().find("launcher._vk"), std::string::npos) << run.output;
}

// Two links back to the folder itself, and one to its parent: a listing that followed them would
// never end.
TEST(HostileGameTest, ARecursiveListingDoesNotFollowLinks) {
  testing::GameFolder game;
  game.Write("loop/one.txt", "1");
  game.Write("loop/below/two.txt", "2");
  std::filesystem::create_directory_symlink(".", game.path() / "loop" / "again");
  std::filesystem::create_directory_symlink(".", game.path() / "loop" / "and_again");
  std::filesystem::create_directory_symlink("..", game.path() / "loop" / "below" / "up");
  Script s;
  s.Text("loop\\*.txt"), s.Value(1), s.System(0x24), s.Keep(0);
  WriteResults(s, 4);
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(ReadWords(game.path() / "result.bin"), std::vector<std::uint32_t>{2}) << run.output;
}

TEST(HostileGameTest, AFifoInPlaceOfTheArchiveIsRefusedWithoutWaiting) {
  testing::GameFolder game;
  ASSERT_EQ(mkfifo((game.path() / "installer.arc").c_str(), 0600), 0);
  const testing::EngineRun run = game.RunGame({}, 30s);
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

// Names "m" and two bytes of a counter; 1 030 taken (1 024 of them held at once at most), then
// given back.
TEST(HostileGameTest, NamedMutexesAreBoundedAndLeaveNoFiles) {
  testing::GameFolder game;
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  constexpr std::int64_t kName = kResults + 0x100;
  constexpr std::int64_t kCounter = kResults + 0x10;
  const tools::Label create = a.NewLabel();
  const tools::Label release = a.NewLabel();
  s.Value('m'), s.Value(kName), a.Emit("store_value_first", {std::int64_t{0}});
  s.Value(0), s.Keep(0);
  s.Value(0), s.Keep(0x10);
  a.Bind(create);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), s.Value(0x7F), a.Emit("and");
  a.Emit("add_imm", {std::int64_t{1}});
  s.Value(kName + 1), a.Emit("store_value_first", {std::int64_t{0}});
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), s.Value(7), a.Emit("shr");
  a.Emit("add_imm", {std::int64_t{1}});
  s.Value(kName + 2), a.Emit("store_value_first", {std::int64_t{0}});
  s.Value(kName), s.System81(0xEC);
  s.Value(0), a.Emit("ne");
  s.Value(kResults), a.Emit("load", {std::int64_t{2}}), a.Emit("add"), s.Keep(0);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), a.Emit("add_imm", {std::int64_t{1}});
  s.Keep(0x10);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), s.Value(1030), a.Emit("lt");
  a.Emit("branch_if_to", {std::int64_t{0}, create});
  // Ids 1 to 1 024 are the ones taken; each given back once.
  s.Value(1), s.Keep(0x10);
  s.Value(0), s.Keep(4);
  a.Bind(release);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), s.System81(0xED);
  s.Value(kResults + 4), a.Emit("load", {std::int64_t{2}}), a.Emit("add"), s.Keep(4);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), a.Emit("add_imm", {std::int64_t{1}});
  s.Keep(0x10);
  s.Value(kCounter), a.Emit("load", {std::int64_t{2}}), s.Value(1025), a.Emit("lt");
  a.Emit("branch_if_to", {std::int64_t{0}, release});
  WriteResults(s, 8);
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(ReadWords(game.path() / "result.bin"), (std::vector<std::uint32_t>{1024, 1024}))
      << run.output;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(game.home())) {
    if (entry.path().extension() == ".lock") left.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(left.empty()) << left.size() << " lock files, the first " << left.front();
}

// A queued read into a global block that the script frees at once: the loader reads into its own
// buffer, and on the thread's next turn the freed block gets nothing and the result word says the
// read failed.
TEST(HostileGameTest, AQueuedReadIntoAFreedBlockWritesNothing) {
  testing::GameFolder game;
  game.Write("in.bin", "0123456789");
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  s.Value(kResults + 0x20), s.Text("in.bin"), s.Value(0), s.System81(0x28), s.Keep(0x24);
  s.Value(16), s.System(0x20), s.Keep(0x28);
  s.Value(kResults + 0x2C);
  s.Value(kResults + 0x20), a.Emit("load", {std::int64_t{2}});
  s.Value(kResults + 0x28), a.Emit("load", {std::int64_t{2}});
  s.Value(10), s.System81(0x2A), s.Keep(0x30);
  s.Value(kResults + 0x28), a.Emit("load", {std::int64_t{2}}), s.System(0x21), s.Keep(0x34);
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + 0x2C), a.Emit("load", {std::int64_t{2}});
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
  WriteResults(s, 0x38);
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "result.bin");
  ASSERT_EQ(words.size(), 14u) << run.output;
  EXPECT_EQ(words[9], 0u);   // opened
  EXPECT_EQ(words[12], 0u);  // queued
  EXPECT_EQ(words[13], 1u);  // freed
  EXPECT_EQ(words[11], 0xFFFFFFFFu);
  EXPECT_EQ(game.ErrorReport(), "");
}

// kve started beside the game folder with its bare name finds the game there, not beside the
// engine program.
TEST(HostileGameTest, ARelativeGamePathIsTakenFromWhereTheEngineStarted) {
  testing::GameFolder game;
  Script s;
  s.Value(7), s.Keep(0);
  WriteResults(s, 4);
  game.Write("launcher._vk", s.Image());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(game.path().parent_path());
  const testing::EngineRun run = game.Run({game.path().filename().string()});
  std::filesystem::current_path(before);
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(ReadWords(game.path() / "result.bin"), std::vector<std::uint32_t>{7}) << run.output;
}

// A server that sends its headers and a few bytes, then nothing: Ctrl-C still ends the engine
// in the middle of the read.
TEST(HostileGameTest, CtrlCEndsAReadFromAServerThatStalls) {
  testing::LocalHttpServer server(std::string(4096, 'x'));
  testing::GameFolder game;
  Script s;
  s.Value(kResults), s.Text(server.Url("/stall")), s.Value(0), s.Value(1000), s.System81(0x31);
  game.Write("launcher._vk", s.Image());
  testing::EngineProcess engine = game.Start({game.path().string()});
  ASSERT_TRUE(engine.started());
  while (!server.stalled()) std::this_thread::sleep_for(10ms);
  engine.Signal(SIGINT);
  const testing::EngineRun run = engine.Wait(30s);
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

}  // namespace
}  // namespace kve
