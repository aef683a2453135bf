// The real engine program runs a script that keeps data in the engine's stores (a string list, a
// string table, a keyed list, a data queue, the message history), takes an MD5 digest and draws
// from the system's random source, and holds a named mutex that another process sees while the
// engine runs and finds free once it has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/named_objects.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr const char* kMutexName = "KVE test: data game";
constexpr std::int64_t kHeldSize = 0x600;

std::vector<std::uint8_t> DataScript() {
  Script s;
  // A string list: made, filled at the first free index, read back.
  s.Value(kResults + 0x40), s.Value(4), s.System81(0xD0), s.Keep(0x00);
  s.Value(kResults + 0x44), s.Value(1), s.Value(0), s.Text("alpha"), s.Value(6);
  s.System81(0xD2), s.Keep(0x04);
  s.Value(kResults + 0x80), s.Value(kResults + 0x48), s.Value(1), s.Value(0);
  s.System81(0xD4), s.Keep(0x08);
  // A string table and a keyed list.
  s.Value(7), s.Text("zeta"), s.System(0xDC), s.Keep(0x0C);
  s.Value(kResults + 0x90), s.Value(7), s.Value(0), s.System(0xDD), s.Keep(0x10);
  s.Value(kResults + 0x4C), s.Value(8), s.System(0xD0), s.Keep(0x14);
  s.Value(1), s.Text("key"), s.Text("RECORD!"), s.System(0xD2), s.Keep(0x18);
  s.Value(kResults + 0xA0), s.Value(1), s.Value(0), s.Value(0), s.System(0xD4), s.Keep(0x1C);
  // A data queue of two records, read newest first.
  s.Value(kResults + 0x50), s.Value(2), s.Value(8), s.System(0x98), s.Keep(0x20);
  s.Value(1), s.Text("first.."), s.System(0x9C), s.Keep(0x24);
  s.Value(1), s.Text("second."), s.System(0x9C), s.Keep(0x28);
  s.Value(kResults + 0xB0), s.Value(1), s.Value(0), s.System(0x9D), s.Keep(0x2C);
  // The message history with room for four.
  s.Value(4), s.System(0x90);
  for (int i = 0; i < 9; ++i) s.Value(i + 100);
  s.Value(0), s.Value(0), s.Text("Alice"), s.Text("Good morning."), s.System(0x94);
  s.System(0x91), s.Keep(0x30);
  s.Value(kResults + 0x400), s.Value(0), s.System(0x95), s.Keep(0x34);
  // An MD5 digest, a random number and a named mutex.
  s.Value(kResults + 0xC0), s.Text("abc"), s.Value(3), s.System81(0xEA);
  s.Value(-10), s.System81(0x06), s.Keep(0x38);
  s.Text(kMutexName), s.System81(0xEC), s.Keep(0x3C);
  s.Text("held.bin"), s.Value(kResults), s.Value(kHeldSize), s.System(0x32);
  // Hold it until the test says go; then give it back.
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(0), s.Text("go.txt"), s.System(0x34);
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
  s.Value(1), s.System81(0xED), s.Keep(0x00);
  s.Text("done.bin"), s.Value(kResults), s.Value(4), s.System(0x32);
  return s.Image();
}

bool HoldsAnotherProcess(const std::string& name) {
  std::unique_ptr<platform::NamedLock> lock;
  return platform::NamedLock::TryCreate(name, lock) == platform::NamedLock::Attempt::kExists;
}

TEST(ScriptDataGameTest, StoresDigestRandomAndANamedMutexHeldAcrossProcesses) {
  testing::GameFolder game;
  game.Write("launcher._vk", DataScript());
  std::future<testing::EngineRun> running =
      std::async(std::launch::async, [&game] { return game.RunGame(); });

  // The engine has taken the mutex once held.bin is written whole.
  const std::filesystem::path held = game.path() / "held.bin";
  while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         !(std::filesystem::exists(held) &&
           std::filesystem::file_size(held) == static_cast<std::uintmax_t>(kHeldSize))) {
  }
  testing::ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", (game.home() / "runtime").string());
  const bool seen_while_running = HoldsAnotherProcess(kMutexName);
  game.Write("go.txt", "go");
  const testing::EngineRun run = running.get();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  EXPECT_TRUE(seen_while_running);
  EXPECT_FALSE(HoldsAnotherProcess(kMutexName));

  const std::vector<std::uint32_t> words = ReadWords(held);
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kHeldSize / 4)) << run.output;
  auto text = [&words](std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(words.data()) + offset);
  };
  EXPECT_EQ(words[0x00 / 4], 0u);  // string list made
  EXPECT_EQ(words[0x40 / 4], 1u);  // its id
  EXPECT_EQ(words[0x04 / 4], 0u);
  EXPECT_EQ(words[0x44 / 4], 0u);  // the first free index
  EXPECT_EQ(words[0x08 / 4], 0u);
  EXPECT_EQ(words[0x48 / 4], 6u);  // the entry's size
  EXPECT_EQ(text(0x80), "alpha");
  EXPECT_EQ(words[0x0C / 4], 0u);  // the first index of table 7
  EXPECT_EQ(words[0x10 / 4], 0u);
  EXPECT_EQ(text(0x90), "zeta");
  EXPECT_EQ(words[0x14 / 4], 0u);
  EXPECT_EQ(words[0x4C / 4], 1u);  // the keyed list's id
  EXPECT_EQ(words[0x18 / 4], 0u);
  EXPECT_EQ(words[0x1C / 4], 0u);
  EXPECT_EQ(text(0xA0), "RECORD!");
  EXPECT_EQ(words[0x20 / 4], 0u);
  EXPECT_EQ(words[0x50 / 4], 1u);  // the queue's id
  EXPECT_EQ(words[0x24 / 4], 0u);
  EXPECT_EQ(words[0x28 / 4], 0u);
  EXPECT_EQ(words[0x2C / 4], 0u);
  EXPECT_EQ(text(0xB0), "second.");
  EXPECT_EQ(words[0x30 / 4], 1u);  // one history record
  EXPECT_EQ(words[0x34 / 4], 1u);
  const std::uint8_t md5_abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                    0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t*>(words.data()) + 0xC0, md5_abc, 16),
            0);
  const auto random = static_cast<std::int32_t>(words[0x38 / 4]);
  EXPECT_GE(random, -9);
  EXPECT_LE(random, 0);
  EXPECT_EQ(words[0x3C / 4], 1u);  // the mutex's id
  // The history record in its form: value 0, values 1 to 8, the name and the message.
  EXPECT_EQ(words[0x400 / 4], 100u);
  EXPECT_EQ(words[0x440 / 4], 101u);
  EXPECT_EQ(words[0x45C / 4], 108u);
  EXPECT_EQ(text(0x400 + 0xE0), "Alice");
  EXPECT_EQ(text(0x400 + 0x100), "Good morning.");

  // The mutex was given back with its id.
  EXPECT_EQ(ReadWords(game.path() / "done.bin"), std::vector<std::uint32_t>{1});
}

}  // namespace
}  // namespace kve
