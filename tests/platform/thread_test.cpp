// Threads of the platform layer: start, timed join, ids and priorities.
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <memory>
#include <set>

#include "platform/system/sync.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

TEST(ThreadTest, RunsTheRoutineAndJoinShowsItsEffects) {
  int value = 0;
  Thread thread;
  EXPECT_FALSE(thread.IsStarted());
  ASSERT_TRUE(thread.Start([&] { value = 42; }));
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(value, 42);  // a plain int: Join must order the thread's writes before this read
  EXPECT_FALSE(thread.IsStarted());
}

TEST(ThreadTest, TimedJoinReportsWhetherTheThreadEnded) {
  Event go(Event::Mode::kManualReset);
  Thread thread;
  ASSERT_TRUE(thread.Start([&] { go.Wait(); }));
  // The routine is blocked until go is set, so both short joins must time out however the threads
  // are scheduled.
  EXPECT_FALSE(thread.Join(0));
  EXPECT_FALSE(thread.Join(20));
  // A join that timed out leaves the thread started, and it can be joined again.
  EXPECT_TRUE(thread.IsStarted());
  go.Set();
  EXPECT_TRUE(thread.Join(kWaitForever));
  EXPECT_TRUE(thread.Join(0));  // nothing left to wait for
}

TEST(ThreadTest, StartsOnlyOnceAndANeverStartedThreadCountsAsEnded) {
  Thread idle;
  EXPECT_TRUE(idle.Join(0));
  Thread thread;
  ASSERT_TRUE(thread.Start([] {}));
  // Refused whether or not the first routine has already returned, because the thread has not been
  // joined.
  EXPECT_FALSE(thread.Start([] {}));
}

TEST(ThreadTest, DestructorWaitsForTheRoutine) {
  std::atomic<bool> finished{false};
  {
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
      // Keeps the routine busy for a while, so that a destructor that did not wait would probably
      // be noticed by the check below.
      for (int i = 0; i < 1000; ++i) SpinPause();
      finished = true;
    }));
  }
  EXPECT_TRUE(finished.load());
}

TEST(ThreadTest, ADetachedThreadRunsOnAndReleasesItsRoutineWhenItEnds) {
  Event go(Event::Mode::kManualReset);
  Event done(Event::Mode::kManualReset);
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  {
    Thread thread;
    // Moving the token into the routine leaves it the only owner, so watch expires exactly when
    // the routine's captures are destroyed.
    ASSERT_TRUE(thread.Start([&go, &done, token = std::move(token)] {
      go.Wait();
      done.Set();
    }));
    thread.Detach();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.Join(0));
  }  // the destructor does not wait for the detached thread
  // go is still unset, so the routine cannot have finished: leaving the scope did not wait for it.
  EXPECT_FALSE(done.Wait(0));
  go.Set();
  ASSERT_TRUE(done.Wait());
  // The thread lets go of its routine on the way out.
  for (int i = 0; i < 10000 && !watch.expired(); ++i) SleepMilliseconds(1);
  // The routine sets done before its captures are destroyed, hence the polling above, which gives
  // up after 10000 sleeps of 1 ms.
  EXPECT_TRUE(watch.expired());
}

TEST(ThreadTest, StartLimitMakesStartsFail) {
  SetThreadStartLimitForTesting(1);
  Thread first;
  Thread second;
  // EXPECT is used up to the reset below, so a failure here cannot return early and leave the
  // limit in force for later tests.
  EXPECT_TRUE(first.Start([] {}));
  EXPECT_FALSE(second.Start([] {}));
  EXPECT_FALSE(second.IsStarted());
  SetThreadStartLimitForTesting(std::nullopt);
  // A failed Start leaves the object unstarted, so the same one can be started once the limit is
  // lifted.
  EXPECT_TRUE(second.Start([] {}));
}

TEST(ThreadIdTest, IdsAreStablePerThreadAndNeverReused) {
  ThreadId main_id = CurrentThreadId();
  // Zero is never a thread's id here, which lets the loop below use it as its initial value.
  EXPECT_NE(main_id, 0u);
  EXPECT_EQ(CurrentThreadId(), main_id);
  std::set<ThreadId> seen{main_id};
  for (int i = 0; i < 8; ++i) {
    ThreadId id = 0;
    ThreadId again = 0;
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
      id = CurrentThreadId();
      again = CurrentThreadId();
    }));
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(id, again);
    // Each thread ended before the next began, so a recycled system id would show up here.
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

// Linux keeps the nice value per thread, so passing the thread id reads the calling thread alone
// rather than the whole process.
int NiceOfCallingThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(ThreadPriorityTest, LoweringWorksAndRefusalsKeepTheOldPriority) {
  int base = NiceOfCallingThread();
  struct Case {
    ThreadPriority priority;
    int offset;
  };
  for (Case c : {Case{ThreadPriority::kLowest, 10}, Case{ThreadPriority::kIdle, 19},
                 Case{ThreadPriority::kBelowNormal, 5}, Case{ThreadPriority::kHighest, -10},
                 Case{ThreadPriority::kTimeCritical, -15}}) {
    int before = 0;
    int after = 0;
    bool taken = false;
    Thread thread;
    // Each case gets its own thread, because an unprivileged thread that has lowered its priority
    // usually cannot raise it again for the next case.
    ASSERT_TRUE(thread.Start([&] {
      before = NiceOfCallingThread();
      taken = SetCurrentThreadPriority(c.priority);
      after = NiceOfCallingThread();
    }));
    ASSERT_TRUE(thread.Join());
    // Nice values run from -20 to 19 and the offset is added to the inherited one: from base 5,
    // kIdle gives 24, which is cut to 19.
    int expected = std::min(19, std::max(-20, base + c.offset));
    // Lowering must succeed, while raising depends on the privileges of the test run, so both
    // outcomes are accepted there.
    if (c.offset > 0) {
      EXPECT_TRUE(taken);
    }
    // A refused change must leave the nice value as it was, not somewhere in between.
    EXPECT_EQ(after, taken ? expected : before) << static_cast<int>(c.priority);
  }
}

TEST(ThreadPriorityTest, StartAppliesThePriorityInTheNewThread) {
  int base = NiceOfCallingThread();
  int seen = 0;
  Thread thread;
  ASSERT_TRUE(thread.Start([&] { seen = NiceOfCallingThread(); }, ThreadPriority::kLowest));
  ASSERT_TRUE(thread.Join());
  // The offset is positive, so only the upper limit can apply: base 0 gives 10, base 12 gives 19.
  EXPECT_EQ(seen, std::min(19, base + 10));
  EXPECT_EQ(NiceOfCallingThread(), base);  // the creator is untouched
}

}  // namespace
}  // namespace kve::platform
