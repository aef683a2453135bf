// DCLock, DCExclusionControl, CExclusionCtrlLight and DCSleep.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "foundation/threads/dc_lock.h"
#include "foundation/threads/dc_sleep.h"
#include "foundation/threads/exclusion_control.h"
#include "foundation/threads/exclusion_ctrl_light.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve {
namespace {

// Runs the routine to its end on a new thread. The join lets the caller read plain captured
// variables afterwards without atomics. A failed ASSERT here returns from this helper only, not
// from the calling test.
template <typename Routine>
void OnAnotherThread(Routine routine) {
  platform::Thread thread;
  ASSERT_TRUE(thread.Start(routine));
  ASSERT_TRUE(thread.Join());
}

TEST(DCLockTest, EnterAndLeaveCountEntriesOfTheHolder) {
  DCLock lock;
  EXPECT_EQ(lock.Leave(), 0u);  // not held
  // Enter returns 1 for success, not the depth, so the nested entry gives 1 again. Two entries
  // then need two successful leaves, and the third returns 0.
  EXPECT_EQ(lock.Enter(), 1u);
  EXPECT_EQ(lock.Enter(), 1u);
  // Starts at 1 so that the 0 checked below must come from the call.
  std::uint32_t other_leave = 1;
  OnAnotherThread([&] { other_leave = lock.Leave(); });
  EXPECT_EQ(other_leave, 0u);  // another thread's leave is refused and changes nothing
  EXPECT_EQ(lock.Leave(), 1u);
  EXPECT_EQ(lock.Leave(), 1u);
  EXPECT_EQ(lock.Leave(), 0u);
}

TEST(DCLockTest, GuardHoldsItsLockForItsLifetime) {
  DCLock lock;
  std::atomic<bool> entered{false};
  platform::Thread other;
  {
    // Built from a pointer, a DCLock is a guard: it enters the given lock and leaves it when
    // destroyed. Its own Enter and Leave return 0 and do not touch the guarded lock.
    DCLock guard(&lock);
    EXPECT_EQ(guard.Enter(), 0u);
    EXPECT_EQ(guard.Leave(), 0u);
    ASSERT_TRUE(other.Start([&] {
      lock.Enter();
      entered = true;
      lock.Leave();
    }));
    // Gives the other thread time to reach Enter. A slow start cannot fail the test, since the
    // flag has to stay false for as long as the guard lives.
    platform::SleepMilliseconds(20);
    EXPECT_FALSE(entered.load());
  }
  // The join has to follow the guard's scope: inside it, this thread would wait for one that is
  // itself waiting for the lock.
  ASSERT_TRUE(other.Join());
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(lock.Leave(), 0u);  // the guard left exactly once
}

TEST(DCLockTest, KeepsThreadsOutOfEachOther) {
  DCLock lock;
  CExclusionCtrlLight light;
  // Plain integers, so an increment lost to a race would leave a total below 4 * 10000.
  long counter = 0;
  long light_counter = 0;
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int t = 0; t < 4; ++t) {
    // Held by pointer so that a running thread's object stays in place when the vector grows.
    threads.push_back(std::make_unique<platform::Thread>());
    ASSERT_TRUE(threads.back()->Start([&] {
      for (int i = 0; i < 10000; ++i) {
        DCLock guard(&lock);
        ++counter;
        // CExclusionCtrlLight returns 0 for success, where DCLock returns 1. Each thread takes the
        // two in the same order, so they cannot deadlock.
        EXPECT_EQ(light.Enter(), 0u);
        ++light_counter;
        EXPECT_EQ(light.Leave(), 0u);
      }
    }));
  }
  for (auto& thread : threads) ASSERT_TRUE(thread->Join());
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(light_counter, 40000);
}

TEST(DCExclusionControlTest, LockIsReentrantAndUnlockCountsDown) {
  DCExclusionControl locks;
  std::uint32_t id = locks.CreateLock();
  EXPECT_EQ(locks.Lock(id), kResultOk);
  EXPECT_EQ(locks.Lock(id), kResultOk);
  // A TryLock by the holder adds an entry just as Lock does, so three unlocks succeed and the
  // fourth finds the lock not held.
  EXPECT_EQ(locks.TryLock(id), kResultOk);
  EXPECT_EQ(locks.Unlock(id), kResultOk);
  EXPECT_EQ(locks.Unlock(id), kResultOk);
  EXPECT_EQ(locks.Unlock(id), kResultOk);
  EXPECT_EQ(locks.Unlock(id), kExclusionNotHeld);
}

TEST(DCExclusionControlTest, OtherThreadsCanNeitherTakeNorReleaseAHeldLock) {
  DCExclusionControl locks;
  std::uint32_t id = locks.CreateLock();
  ASSERT_EQ(locks.Lock(id), kResultOk);
  ResultCode unlock = 0;
  ResultCode try_lock = 0;
  OnAnotherThread([&] {
    unlock = locks.Unlock(id);
    try_lock = locks.TryLock(id);
  });
  EXPECT_EQ(unlock, kExclusionHeldByOther);
  EXPECT_EQ(try_lock, kExclusionHeldByOther);
  EXPECT_EQ(locks.Unlock(id), kResultOk);  // the holder's entry was untouched
  EXPECT_EQ(locks.Unlock(id), kExclusionNotHeld);
  // Once the holder has left, another thread can take the lock. Both calls share one routine
  // because an entry belongs to the thread that made it.
  OnAnotherThread([&] {
    try_lock = locks.TryLock(id);
    unlock = locks.Unlock(id);
  });
  EXPECT_EQ(try_lock, kResultOk);
  EXPECT_EQ(unlock, kResultOk);
}

TEST(DCExclusionControlTest, DestroyRefusesALockInUseUnlessForcedAndIdsAreNeverReused) {
  DCExclusionControl first;
  DCExclusionControl second;
  std::uint32_t a = first.CreateLock();
  std::uint32_t b = second.CreateLock();
  EXPECT_GE(a, 1u);
  EXPECT_NE(a, b);  // one counter for every registry

  ASSERT_EQ(first.Lock(a), kResultOk);
  EXPECT_EQ(first.DestroyLock(a, 0), kExclusionInUse);
  EXPECT_EQ(first.DestroyLock(a, 1), kResultOk);
  // After a forced destroy the id is unknown to every operation, a second forced destroy included.
  // The other registry does not know it either: ids are unique across registries but valid only in
  // the one that made them.
  for (ResultCode code : {first.Lock(a), first.TryLock(a), first.Unlock(a), first.DestroyLock(a, 1),
                          second.Lock(a)}) {
    EXPECT_EQ(code, kExclusionUnknownId);
  }
  std::set<std::uint32_t> ids{a, b};
  for (int i = 0; i < 10; ++i) {
    std::uint32_t id = first.CreateLock();
    EXPECT_EQ(first.DestroyLock(id, 0), kResultOk);
    // The insert fails for an id already seen, and the set starts with the destroyed a.
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
}

TEST(DCExclusionControlTest, ReleaseAllHeldGivesBackOnlyTheCallersEntries) {
  DCExclusionControl locks;
  std::uint32_t mine_twice = locks.CreateLock();
  std::uint32_t mine_once = locks.CreateLock();
  std::uint32_t theirs = locks.CreateLock();
  std::uint32_t free_lock = locks.CreateLock();
  // The first event makes sure that the other thread holds its lock before the checks start; the
  // second keeps it held until they are done.
  platform::Event taken(platform::Event::Mode::kManualReset);
  platform::Event finish(platform::Event::Mode::kManualReset);
  platform::Thread holder;
  ASSERT_TRUE(holder.Start([&] {
    locks.Lock(theirs);
    taken.Set();
    finish.Wait();
    locks.Unlock(theirs);
  }));
  ASSERT_TRUE(taken.Wait());
  locks.Lock(mine_twice);
  locks.Lock(mine_twice);
  locks.TryLock(mine_once);
  // The result counts entries, not locks: two on the first and one on the second make 3.
  EXPECT_EQ(locks.ReleaseAllHeld(), 3u);
  EXPECT_EQ(locks.Unlock(mine_twice), kExclusionNotHeld);
  EXPECT_EQ(locks.Unlock(mine_once), kExclusionNotHeld);
  EXPECT_EQ(locks.Unlock(free_lock), kExclusionNotHeld);
  EXPECT_EQ(locks.TryLock(theirs), kExclusionHeldByOther);
  finish.Set();
  ASSERT_TRUE(holder.Join());
}

TEST(DCExclusionControlTest, AWaitingLockDoesNotBlockTheRegistry) {
  DCExclusionControl locks;
  std::uint32_t contended = locks.CreateLock();
  ASSERT_EQ(locks.Lock(contended), kResultOk);
  std::atomic<bool> got_it{false};
  platform::Thread waiter;
  ASSERT_TRUE(waiter.Start([&] {
    EXPECT_EQ(locks.Lock(contended), kResultOk);
    got_it = true;
    EXPECT_EQ(locks.Unlock(contended), kResultOk);
  }));
  // While the waiter waits, the registry serves other threads.
  platform::SleepMilliseconds(10);
  ResultCode other_results = 1;
  OnAnotherThread([&] {
    std::uint32_t id = locks.CreateLock();
    other_results = locks.TryLock(id) | locks.Unlock(id) | locks.DestroyLock(id, 0);
  });
  EXPECT_EQ(other_results, kResultOk);
  EXPECT_FALSE(got_it.load());
  // An unforced destroy is refused while this thread holds the lock. The unlock below is what lets
  // the waiter in.
  EXPECT_EQ(locks.DestroyLock(contended, 0), kExclusionInUse);
  EXPECT_EQ(locks.Unlock(contended), kResultOk);
  // The waiter must be finished before the last destroy, which would be refused if it still held
  // the lock.
  ASSERT_TRUE(waiter.Join());
  EXPECT_TRUE(got_it.load());
  EXPECT_EQ(locks.DestroyLock(contended, 0), kResultOk);
}

// A forced destroy may land between a Lock's look-up and its entry into the lock. The lock
// entered must still exist then (the sanitizers flag it if it does not).
TEST(DCExclusionControlTest, ForcedDestroyDuringLockIsSafe) {
  DCExclusionControl locks;
  std::atomic<std::uint32_t> current{locks.CreateLock()};
  std::atomic<bool> stop{false};
  platform::Thread locker;
  ASSERT_TRUE(locker.Start([&] {
    while (!stop.load()) {
      std::uint32_t id = current.load();
      // The id may be destroyed between the load and the Lock, so a failed Lock is expected and
      // must not be followed by an Unlock. The Unlock can fail for the same reason, so its result
      // is not checked.
      if (locks.Lock(id) == kResultOk) locks.Unlock(id);
    }
  }));
  for (int i = 0; i < 20000; ++i) {
    // The new id is published before the old one is destroyed, yet the locker may still be using
    // the old one. That overlap is the case under test, and it is why the destroy has to be
    // forced.
    std::uint32_t old = current.exchange(locks.CreateLock());
    EXPECT_EQ(locks.DestroyLock(old, 1), kResultOk);
  }
  stop = true;
  ASSERT_TRUE(locker.Join());
}

TEST(DCSleepTest, SleepsAtLeastHalfAMillisecondForOneAndTheFullTimeAbove) {
  DCSleep sleep;
  struct Case {
    std::uint32_t ms;
    std::uint64_t at_least_ns;
  };
  // A request for 1 ms need only last 500,000 ns; from 2 ms on the full time is required. There is
  // no upper bound, because the scheduler may wake a thread late.
  for (Case c : {Case{1, 500'000}, Case{2, 2'000'000}, Case{5, 5'000'000}}) {
    std::uint64_t start = platform::GetMonotonicNanoseconds();
    sleep.Sleep(c.ms);
    EXPECT_GE(platform::GetMonotonicNanoseconds() - start, c.at_least_ns) << c.ms;
  }
  sleep.Sleep(0);  // only yields
}

}  // namespace
}  // namespace kve
