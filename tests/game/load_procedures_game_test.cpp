// The real engine program runs a script whose file reads and health checks wait as load
// procedures while the background loader and the job threads work; the script writes what they
// pushed and read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/local_http_server.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

std::vector<std::uint8_t> Launcher() {
  Script s;
  // Bytes 4 to 11 of a loose file, read in the background.
  s.System(0x53);
  s.Value(kResults + 16), s.Value(0), s.Text("words.bin"), s.Value(4), s.Value(8);
  s.System81(0x30), s.Keep(0);
  // The switch is used up: this read runs at once.
  s.Value(kResults + 24), s.Value(0), s.Text("words.bin"), s.Value(0), s.Value(4);
  s.System81(0x30), s.Keep(4);
  s.Text("data.arc"), s.Text("inside.bin"), s.System81(0x34), s.Keep(8);  // not listed
  s.Text("data.arc"), s.Text("absent.bin"), s.System81(0x34), s.Keep(12);
  // The bytes read are packed on an encoder thread, and the packed size left on the stack is the
  // size the decoder thread unpacks.
  s.Value(kResults + 0x200), s.Value(kResults + 0x100);
  s.Value(kResults + 0x100), s.Value(kResults + 16), s.Value(12), s.System(0xC0);
  s.System(0xCF), s.Keep(28);
  s.Text("result.bin"), s.Value(kResults), s.Value(32), s.System(0x32);
  s.Text("decoded.bin"), s.Value(kResults + 0x200), s.Value(12), s.System(0x32);
  return s.Image();
}

TEST(LoadProceduresGameTest, BackgroundReadsAndHealthChecksReachTheScript) {
  testing::GameFolder game;
  game.Write("launcher._vk", Launcher());
  game.Write("words.bin", std::string("0123ABCDEFGH"));
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("inside.bin", std::string_view("packed bytes")));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "data.arc"));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "result.bin");
  ASSERT_EQ(words.size(), 8u) << run.output;
  EXPECT_EQ(words[0], 0u);   // read
  EXPECT_EQ(words[1], 0u);   // read at once
  EXPECT_EQ(words[2], 10u);  // no hash list names it
  EXPECT_EQ(words[3], 1u);   // not in the archive
  char bytes[12];
  std::memcpy(bytes, &words[4], 12);
  EXPECT_EQ(std::string(bytes, 12), "ABCDEFGH0123");
  EXPECT_EQ(words[7], 12u);  // unpacked
  const std::vector<std::uint32_t> decoded = ReadWords(game.path() / "decoded.bin");
  ASSERT_EQ(decoded.size(), 3u);
  std::memcpy(bytes, decoded.data(), 12);
  EXPECT_EQ(std::string(bytes, 12), "ABCDEFGH0123");
}

// URL reads after the run-next-in-background switch wait on a job thread: a range, a size and a
// resource that is not there.
TEST(LoadProceduresGameTest, BackgroundUrlReadsReachTheScript) {
  testing::LocalHttpServer server("0123456789abcdef");
  Script s;
  s.System(0x53);
  s.Value(kResults + 16), s.Text(server.Url("/data")), s.Value(4), s.Value(6);
  s.System81(0x31), s.Keep(0);
  s.System(0x53);
  s.Value(kResults + 24), s.Text(server.Url("/data")), s.Value(0), s.Value(0);
  s.System81(0x31), s.Keep(4);
  s.System(0x53);
  s.Value(kResults + 28), s.Text(server.Url("/missing")), s.Value(0), s.Value(4);
  s.System81(0x31), s.Keep(8);
  s.Text("result.bin"), s.Value(kResults), s.Value(32), s.System(0x32);
  testing::GameFolder game;
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "result.bin");
  ASSERT_EQ(words.size(), 8u) << run.output;
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 1u);
  char bytes[6];
  std::memcpy(bytes, &words[4], 6);
  EXPECT_EQ(std::string(bytes, 6), "456789");
  EXPECT_EQ(words[6], 16u);
  EXPECT_EQ(words[7], 0u);  // nothing written
}

}  // namespace
}  // namespace kve
