// Script locks ($80B0-$80B6) and named mutexes ($81EC, $81ED) from scripts. A second process (this
// test program again, running only the helper below) holds a named mutex while the script tries
// to take it, and is killed to show that the mutex dies with its holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "interpreter/services/named_mutexes.h"
#include "interpreter/services/script_locks.h"
#include "platform/system/named_objects.h"
#include "platform/system/sync.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace kve {
namespace {

using testing::PutText;
using testing::RunProgram;
using testing::System;
using testing::System81;
using Words = std::vector<std::uint32_t>;

TEST(LockInstructionsTest, ScriptLocksAgainstAnotherThread) {
  const std::uint32_t id = CreateScriptLock();
  ASSERT_NE(id, 0u);
  // Another thread holds the lock until it is told to let go.
  platform::Event taken(platform::Event::Mode::kManualReset);
  platform::Event release(platform::Event::Mode::kManualReset);
  std::thread holder([&] {
    LockScriptLock(id);
    taken.Set();
    release.Wait();
    UnlockScriptLock(id);
  });
  taken.Wait();
  const auto busy = RunProgram([id](auto& s) {
    System(s, 0xB0);        // a new lock's id
    System(s, 0xB4, {id});  // busy
    System(s, 0xB6, {id});  // held by another thread
    System(s, 0xB1, {id});  // in use
  });
  release.Set();
  holder.join();
  ASSERT_EQ(busy.stack.size(), 4u) << busy.fatal_message;
  EXPECT_NE(busy.stack[0], 0u);
  EXPECT_NE(busy.stack[0], id);
  EXPECT_EQ(Words(busy.stack.begin() + 1, busy.stack.end()), (Words{2, 2, 4}));

  const auto free = RunProgram([id](auto& s) {
    System(s, 0xB5, {id});
    System(s, 0xB6, {id});
    System(s, 0xB6, {id});  // not held
    System(s, 0xB1, {id});
    System(s, 0xB1, {id});  // gone
    System(s, 0xB4, {id});
  });
  EXPECT_EQ(free.stack, (Words{0, 0, 3, 0, 1, 1})) << free.fatal_message;
}

// Run as a process of its own by the test below: takes the named mutex KVE_HOLD_LOCK, says so in
// the file KVE_HOLD_READY and waits to be killed.
TEST(NamedMutexHelper, HoldsTheLockUntilKilled) {
  const char* name = std::getenv("KVE_HOLD_LOCK");
  const char* ready = std::getenv("KVE_HOLD_READY");
  if (name == nullptr || ready == nullptr) GTEST_SKIP() << "runs only as the helper process";
  ASSERT_NE(CreateNamedMutex(name), 0u);
  std::ofstream(ready) << "held";
  for (;;) pause();
}

class NamedMutexTest : public ::testing::Test {
 protected:
  NamedMutexTest() {
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
  }
  ~NamedMutexTest() override {
    if (helper_ > 0) KillHelper();
    ReleaseAllNamedMutexes();
  }

  // Starts the helper holding the mutex and waits until it holds it.
  void StartHelper(const std::string& name) {
    const std::filesystem::path ready = runtime_.path() / "ready";
    environment_.Set("KVE_HOLD_LOCK", name);
    environment_.Set("KVE_HOLD_READY", ready.string());
    std::string filter = "--gtest_filter=NamedMutexHelper.HoldsTheLockUntilKilled";
    char program[] = "/proc/self/exe";
    char* argv[] = {program, filter.data(), nullptr};
    ASSERT_EQ(posix_spawn(&helper_, program, nullptr, nullptr, argv, environ), 0);
    environment_.Unset("KVE_HOLD_LOCK");
    environment_.Unset("KVE_HOLD_READY");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the helper never took the mutex";
  }
  void KillHelper() {
    kill(helper_, SIGKILL);
    int status = 0;
    waitpid(helper_, &status, 0);
    helper_ = 0;
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  pid_t helper_ = 0;
};

TEST_F(NamedMutexTest, TakenOnceReleasedOnceAndApartByName) {
  const std::uint32_t one = PutText(0x3000, "Mutex: one");
  const std::uint32_t colon = PutText(0x3020, "Mutex; one");
  const std::uint32_t underscore = PutText(0x3040, "Mutex_ one");
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0xEC, {one});
    System81(s, 0xEC, {one});  // this engine holds it already
    System81(s, 0xEC, {colon});
    System81(s, 0xEC, {underscore});
  });
  ASSERT_EQ(outcome.stack.size(), 4u) << outcome.fatal_message;
  const std::uint32_t first = outcome.stack[0];
  EXPECT_NE(first, 0u);
  EXPECT_EQ(outcome.stack[1], 0u);
  EXPECT_EQ(outcome.stack[2], first + 1);
  EXPECT_EQ(outcome.stack[3], first + 2);
  const auto release = RunProgram([first, one](auto& s) {
    System81(s, 0xED, {first});
    System81(s, 0xED, {first});  // released before
    System81(s, 0xEC, {one});
  });
  EXPECT_EQ(Words(release.stack.begin(), release.stack.begin() + 2), (Words{1, 0}));
  EXPECT_NE(release.stack[2], 0u);
}

TEST_F(NamedMutexTest, AnotherProcessKeepsItsMutexUntilItDies) {
  const std::string name = "Uninstaller for Test is executing.";
  const std::uint32_t pointer = PutText(0x3000, name);
  StartHelper(name);
  const auto held = RunProgram([pointer](auto& s) { System81(s, 0xEC, {pointer}); });
  EXPECT_EQ(held.stack, Words{0}) << held.fatal_message;
  // The helper still holds it.
  std::unique_ptr<platform::NamedLock> probe;
  EXPECT_EQ(platform::NamedLock::TryCreate(name, probe), platform::NamedLock::Attempt::kExists);

  KillHelper();
  const auto free = RunProgram([pointer](auto& s) { System81(s, 0xEC, {pointer}); });
  ASSERT_EQ(free.stack.size(), 1u) << free.fatal_message;
  EXPECT_NE(free.stack[0], 0u);
}

}  // namespace
}  // namespace kve
