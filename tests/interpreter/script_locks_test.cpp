/*
 * Checks the result codes of script locks and the release of an engine lock when a fatal error
 * unwinds through its guard. The first test takes one lock from creation to destruction. Its
 * expectations rest on the state left by the calls before them, so their order matters.
 */
#include "interpreter/services/script_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interpreter/run/script_exit.h"
#include "interpreter/vm/fatal_error.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

TEST(ScriptLocksTest, ResultsForScripts) {
  const std::uint32_t id = CreateScriptLock();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(UnlockScriptLock(id), 3);  // not held
  EXPECT_EQ(TryLockScriptLock(id), 0);
  EXPECT_EQ(LockScriptLock(id), 0);  // again, by the same thread
  std::int32_t other_try = 99;
  std::int32_t other_unlock = 99;
  std::thread other([&] {
    other_try = TryLockScriptLock(id);
    other_unlock = UnlockScriptLock(id);
  });
  other.join();
  EXPECT_EQ(other_try, 2);
  EXPECT_EQ(other_unlock, 2);
  EXPECT_EQ(DestroyScriptLock(id), 4);  // still held
  // The try and the lock above both count as holds, so two are released here; until then
  // destroying returns 4.
  EXPECT_EQ(ReleaseHeldScriptLocks(), 2u);
  EXPECT_EQ(DestroyScriptLock(id), 0);
  EXPECT_EQ(DestroyScriptLock(id), 1);
  EXPECT_EQ(LockScriptLock(id), 1);
  EXPECT_EQ(TryLockScriptLock(id), 1);
  EXPECT_EQ(UnlockScriptLock(id), 1);
}

TEST(ScriptLocksTest, AFatalErrorInsideAnEngineLockGuardGivesTheLockBack) {
  testing::BoxRecorder boxes;
  testing::ThreadHarness harness;
  harness.Load({0x07});
  EXPECT_THROW(
      {
        EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
        ReportFatalScriptError("size check failed", harness.thread());
      },
      FatalScriptExit);
  std::atomic<bool> taken = false;
  std::thread other([&] {
    LockEngineLock(EngineLock::kGlobalScriptMemory);
    taken = true;
    UnlockEngineLock(EngineLock::kGlobalScriptMemory);
  });
  // Had the guard kept the lock, the second thread would block and this join would not return.
  other.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace kve
