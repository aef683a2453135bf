// The recursive mutex, events and semaphores of the platform layer.
#include "platform/system/sync.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

// Runs the routine on another thread and waits for it.
template <typename Routine>
void OnAnotherThread(Routine routine) {
  // A failed ASSERT returns only from this helper, so the calling test goes on. Join also makes
  // the routine's writes to captured variables visible to the caller.
  Thread thread;
  ASSERT_TRUE(thread.Start(routine));
  ASSERT_TRUE(thread.Join());
}

TEST(RecursiveMutexTest, OwnerEntersAgainAndNeedsOneUnlockPerEntry) {
  RecursiveMutex mutex;
  mutex.Lock();
  EXPECT_TRUE(mutex.TryLock());
  // Third entry: Lock, TryLock and Lock each count. The two unlocks below bring the count from 3
  // to 1, so the mutex is still held.
  mutex.Lock();
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.IsHeldByCaller());
  // Starts as the wrong answer, so a routine that never ran would fail the check too.
  bool other_got_it = true;
  OnAnotherThread([&] { other_got_it = mutex.TryLock(); });
  EXPECT_FALSE(other_got_it);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.IsHeldByCaller());
  EXPECT_FALSE(mutex.Unlock());  // no entry left
  OnAnotherThread([&] {
    other_got_it = mutex.TryLock();
    // The thread that took the mutex must also release it, since Unlock refuses any other thread.
    if (other_got_it) mutex.Unlock();
  });
  EXPECT_TRUE(other_got_it);
}

TEST(RecursiveMutexTest, AThreadThatDoesNotOwnItCannotUnlockIt) {
  RecursiveMutex mutex;
  mutex.Lock();
  bool refused = false;
  bool still_locked = false;
  OnAnotherThread([&] {
    refused = !mutex.Unlock();
    // TryLock from this thread can fail only if the refused Unlock left the owner's entry in
    // place.
    still_locked = !mutex.TryLock();
  });
  EXPECT_TRUE(refused);
  EXPECT_TRUE(still_locked);
  EXPECT_TRUE(mutex.Unlock());  // the owner's one entry is still there
  EXPECT_FALSE(mutex.Unlock());
}

TEST(RecursiveMutexTest, KeepsOutOtherThreadsUnderContention) {
  // The same run is made with both constructor arguments, because exclusion must not depend on the
  // spin value.
  for (std::uint32_t spin : {0u, 4000u}) {
    RecursiveMutex mutex(spin);
    long counter = 0;  // unprotected except by the mutex
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // Declared after the mutex and the counter, so that an early return destroys the threads
    // first; their destructors wait for routines that still use both by reference.
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.push_back(std::make_unique<Thread>());
      ASSERT_TRUE(threads.back()->Start([&] {
        for (int i = 0; i < kRounds; ++i) {
          mutex.Lock();
          // The second entry makes the first Unlock below an inner one, which must not let another
          // thread in.
          mutex.Lock();
          ++counter;
          mutex.Unlock();
          mutex.Unlock();
        }
      }));
    }
    for (auto& thread : threads) ASSERT_TRUE(thread->Join());
    // 4 threads times 20000 rounds is 80000; increments that overlapped would be lost and lower
    // the sum.
    EXPECT_EQ(counter, long{kThreads} * kRounds) << "spin " << spin;
  }
}

TEST(RecursiveMutexTest, MayBeDestroyedWhileHeld) {
  auto mutex = std::make_unique<RecursiveMutex>();
  mutex->Lock();
  // There is nothing to compare: the test passes if destroying a held mutex neither blocks nor
  // aborts.
  mutex.reset();
}

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSet) {
  Event event(Event::Mode::kManualReset);
  EXPECT_FALSE(event.Wait(0));
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::make_unique<Thread>());
    ASSERT_TRUE(waiters.back()->Start([&] {
      if (event.Wait()) released.fetch_add(1);
    }));
  }
  // Some waiters may not have reached Wait yet. They are released all the same, because the event
  // stays set until Reset.
  event.Set();
  for (auto& waiter : waiters) ASSERT_TRUE(waiter->Join());
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, AutoResetReleasesOneWaitPerSet) {
  // The second argument creates the event already set, so the first wait succeeds and uses it up.
  Event event(Event::Mode::kAutoReset, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set();  // setting a set event does not count twice
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, TimedWaitGivesUpAfterItsTime) {
  Event event(Event::Mode::kManualReset);
  std::uint64_t start = GetMonotonicNanoseconds();
  EXPECT_FALSE(event.Wait(30));
  // 30 ms is 30,000,000 ns. Only the lower bound is checked, since a busy machine may wake the
  // thread late.
  EXPECT_GE(GetMonotonicNanoseconds() - start, 30'000'000u);
}

TEST(SemaphoreTest, CountsUnitsUpToItsMaximum) {
  // Starts with 2 units and can hold 3.
  Semaphore semaphore(2, 3);
  EXPECT_TRUE(semaphore.Acquire(0));
  EXPECT_TRUE(semaphore.Acquire(0));
  EXPECT_FALSE(semaphore.Acquire(0));
  // The count is 0 here, so adding 3 reaches the maximum exactly and is allowed.
  EXPECT_TRUE(semaphore.Release(3));
  EXPECT_FALSE(semaphore.Release(1));  // would pass the maximum: nothing added
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore.Acquire(0));
  std::uint64_t start = GetMonotonicNanoseconds();
  // Had the refused Release added its unit, this fourth Acquire would succeed.
  EXPECT_FALSE(semaphore.Acquire(25));
  EXPECT_GE(GetMonotonicNanoseconds() - start, 25'000'000u);
}

TEST(SemaphoreTest, HandsUnitsFromOneThreadToAnother) {
  // Both semaphores start empty, so the worker blocks until the main thread has made its first
  // increment and released it.
  Semaphore to_worker(0, 1);
  Semaphore to_main(0, 1);
  int shared = 0;  // passed back and forth, never touched by both at once
  Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    for (int i = 0; i < 1000; ++i) {
      to_worker.Acquire();
      ++shared;
      to_main.Release();
    }
  }));
  for (int i = 0; i < 1000; ++i) {
    ++shared;
    to_worker.Release();
    // Waiting here before the next round keeps the two sides in strict turns and makes the plain
    // int usable without a mutex.
    to_main.Acquire();
  }
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(shared, 2000);
}

TEST(WaitForAnyEventTest, TakesTheLowestSetEventAndLeavesTheOthersSet) {
  Event first(Event::Mode::kAutoReset);
  Event second(Event::Mode::kAutoReset);
  Event third(Event::Mode::kManualReset);
  Event* events[] = {&first, &second, &third};
  second.Set();
  third.Set();
  // Events 1 and 2 are set, so the lower index is returned and only that event is consumed; the
  // next call then finds event 2.
  EXPECT_EQ(WaitForAnyEvent(events, 0), 1u);
  EXPECT_FALSE(second.Wait(0));  // an auto-reset event is taken
  EXPECT_EQ(WaitForAnyEvent(events, 0), 2u);
  EXPECT_EQ(WaitForAnyEvent(events, 0), 2u);  // a manual-reset one stays set
  third.Reset();
  EXPECT_EQ(WaitForAnyEvent(events, 0), std::nullopt);
  std::uint64_t start = GetMonotonicNanoseconds();
  EXPECT_EQ(WaitForAnyEvent(events, 30), std::nullopt);
  EXPECT_GE(GetMonotonicNanoseconds() - start, 30'000'000u);
}

TEST(WaitForAnyEventTest, WakesForAnEventSetOnAnotherThread) {
  std::array<std::unique_ptr<Event>, 6> owned;
  std::array<Event*, 6> events;
  for (std::size_t i = 0; i < owned.size(); ++i) {
    owned[i] = std::make_unique<Event>(Event::Mode::kAutoReset);
    events[i] = owned[i].get();
  }
  // 60 rounds over 6 events let each index be the one that wakes the wait 10 times.
  for (std::size_t round = 0; round < 60; ++round) {
    const std::size_t which = round % events.size();
    Thread setter;
    ASSERT_TRUE(setter.Start([&] { events[which]->Set(); }));
    // Set may run before or after this wait begins; either order must return the same index.
    EXPECT_EQ(WaitForAnyEvent(events, kWaitForever), which);
    ASSERT_TRUE(setter.Join());
  }
  // The waits have unhooked themselves: a plain wait still works.
  events[0]->Set();
  EXPECT_TRUE(events[0]->Wait(0));
}

}  // namespace
}  // namespace kve::platform
