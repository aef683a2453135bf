// The worker pool: running jobs on every worker, its lock, waiting for each other, the processor
// share between pools, thread start failures and shutdown.
#include "foundation/threads/worker_pool.h"

#include "foundation/threads/band_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace kve {
namespace {

// Sets the processor count for one test.
class ScopedProcessorCount {
 public:
  explicit ScopedProcessorCount(std::uint32_t count) { SetLogicalProcessorCountForTesting(count); }
  ~ScopedProcessorCount() { SetLogicalProcessorCountForTesting(0); }
};

// Hands out indices 0..count-1 one at a time under the pool's lock.
struct BandJob {
  DCDstrbtdPrcssng* pool;
  std::uint32_t next = 0;  // guarded by the pool's lock only
  std::uint32_t count = 0;
  std::vector<std::atomic<int>> hits;

  BandJob(DCDstrbtdPrcssng* p, std::uint32_t n) : pool(p), count(n), hits(n) {}

  static std::uint32_t Step(void* context) {
    auto* job = static_cast<BandJob*>(context);
    std::uint32_t entered = job->pool->Lock();
    std::uint32_t index = job->next;
    if (index < job->count) ++job->next;
    job->pool->Unlock(entered);
    if (index >= job->count) return 0;
    job->hits[index].fetch_add(1, std::memory_order_relaxed);
    return 1;
  }

  bool EveryIndexOnce() const {
    return std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h == 1; });
  }
};

TEST(WorkerPoolTest, BandJobCoversEveryIndexExactlyOnce) {
  for (std::uint32_t workers : {1u, 4u, 64u}) {
    ScopedProcessorCount processors(workers);
    DCDstrbtdPrcssng pool(workers);
    ASSERT_EQ(pool.GetWorkerCount(), workers);
    for (std::uint32_t parallel : {1u, 0u}) {
      BandJob job(&pool, 5000);
      pool.SetJob(&BandJob::Step, &job);
      pool.Run(parallel);
      EXPECT_TRUE(job.EveryIndexOnce()) << workers << " workers, parallel " << parallel;
    }
    EXPECT_EQ(pool.GetActiveCount(), workers);
  }
}

// Records which thread ran each worker index.
struct IndexRecorder {
  std::mutex mutex;
  std::vector<std::set<platform::ThreadId>> threads;
  std::vector<int> calls;

  explicit IndexRecorder(std::uint32_t n) : threads(n), calls(n) {}

  static std::uint32_t Step(void* context, std::uint32_t worker) {
    auto* recorder = static_cast<IndexRecorder*>(context);
    std::lock_guard lock(recorder->mutex);
    recorder->threads.at(worker).insert(platform::CurrentThreadId());
    ++recorder->calls.at(worker);
    return 0;
  }
};

TEST(WorkerPoolTest, IndexedJobRunsOnEveryWorkerWithTheCallerAsWorkerZero) {
  ScopedProcessorCount processors(6);
  DCDstrbtdPrcssng pool(6);
  IndexRecorder recorder(6);
  pool.SetIndexedJob(&IndexRecorder::Step, &recorder);
  pool.Run(1);
  std::set<platform::ThreadId> distinct;
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(recorder.calls[i], 1) << i;
    ASSERT_EQ(recorder.threads[i].size(), 1u) << i;
    distinct.insert(*recorder.threads[i].begin());
  }
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(*recorder.threads[0].begin(), platform::CurrentThreadId());
}

// An indexed job that checks the plain job's view of the index, and runs a job of a second pool
// from inside its own: the inner run sees the caller as its worker 0, and the outer index comes
// back afterwards.
struct CurrentWorkerCheck {
  DCDstrbtdPrcssng* inner;
  std::atomic<int> mismatches{0};
  std::atomic<int> inner_calls{0};

  static std::uint32_t Inner(void* context) {
    auto* check = static_cast<CurrentWorkerCheck*>(context);
    if (DCDstrbtdPrcssng::CurrentWorker() != 0) ++check->mismatches;
    ++check->inner_calls;
    return 0;
  }

  static std::uint32_t Outer(void* context, std::uint32_t worker) {
    auto* check = static_cast<CurrentWorkerCheck*>(context);
    if (DCDstrbtdPrcssng::CurrentWorker() != worker) ++check->mismatches;
    if (worker == 1) {
      check->inner->SetJob(&Inner, check);
      check->inner->Run(0);
      if (DCDstrbtdPrcssng::CurrentWorker() != worker) ++check->mismatches;
    }
    return 0;
  }
};

TEST(WorkerPoolTest, CurrentWorkerTellsAPlainJobItsIndexAlsoInNestedRuns) {
  ScopedProcessorCount processors(4);
  DCDstrbtdPrcssng outer(4);
  DCDstrbtdPrcssng inner(1);
  CurrentWorkerCheck check{&inner};
  outer.SetIndexedJob(&CurrentWorkerCheck::Outer, &check);
  outer.Run(1);
  EXPECT_EQ(check.mismatches.load(), 0);
  EXPECT_EQ(check.inner_calls.load(), 1);
  EXPECT_EQ(DCDstrbtdPrcssng::CurrentWorker(), 0u);
}

// Every worker of a run, the caller included, knows it is in a run of that pool, also inside a
// run of another pool that it makes from there; outside, nobody is.
TEST(WorkerPoolTest, ThreadsKnowWhichPoolsRunsTheyWorkIn) {
  ScopedProcessorCount processors(4);
  DCDstrbtdPrcssng outer(4);
  DCDstrbtdPrcssng inner(2);
  struct Check {
    DCDstrbtdPrcssng* outer;
    DCDstrbtdPrcssng* inner;
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
  } check{&outer, &inner};
  EXPECT_FALSE(outer.IsCallingThreadInRun());
  outer.SetIndexedJob(
      [](void* context, std::uint32_t worker) -> std::uint32_t {
        auto& c = *static_cast<Check*>(context);
        ++c.calls;
        if (!c.outer->IsCallingThreadInRun() || c.inner->IsCallingThreadInRun()) ++c.wrong;
        if (worker == 0) {
          c.inner->SetIndexedJob(
              [](void* inner_context, std::uint32_t) -> std::uint32_t {
                auto& ic = *static_cast<Check*>(inner_context);
                if (!ic.inner->IsCallingThreadInRun()) ++ic.wrong;
                // The caller of the inner run is still in the outer run; the inner pool's own
                // thread is not.
                if (DCDstrbtdPrcssng::CurrentWorker() == 0 && !ic.outer->IsCallingThreadInRun()) {
                  ++ic.wrong;
                }
                return 0;
              },
              &c);
          c.inner->Run(1);
          c.inner->SetIndexedJob(nullptr, nullptr);
          if (c.inner->IsCallingThreadInRun()) ++c.wrong;
        }
        return 0;
      },
      &check);
  outer.Run(1);
  outer.SetIndexedJob(nullptr, nullptr);
  EXPECT_EQ(check.wrong.load(), 0);
  EXPECT_EQ(check.calls.load(), 4);
  EXPECT_FALSE(outer.IsCallingThreadInRun());
  EXPECT_FALSE(inner.IsCallingThreadInRun());
}

TEST(BandScheduleTest, EachWorkerTakesItsOwnRunInOrderThenTheRestOfTheOthers) {
  // 10 bands over 4 workers: runs 0-1, 2-4, 5-6, 7-9.
  BandSchedule schedule(10, 4);
  EXPECT_EQ(schedule.Next(2), 5u);
  EXPECT_EQ(schedule.Next(2), 6u);
  EXPECT_EQ(schedule.Next(0), 0u);
  // Worker 2's run is used up: it takes from the back of worker 3's, then of 0's and 1's.
  EXPECT_EQ(schedule.Next(2), 9u);
  EXPECT_EQ(schedule.Next(3), 7u);
  EXPECT_EQ(schedule.Next(2), 8u);
  EXPECT_EQ(schedule.Next(3), 1u);
  EXPECT_EQ(schedule.Next(6), 4u);  // an index beyond the count is taken modulo it
  EXPECT_EQ(schedule.Next(1), 2u);
  EXPECT_EQ(schedule.Next(1), 3u);
  for (std::uint32_t worker = 0; worker < 4; ++worker) {
    EXPECT_EQ(schedule.Next(worker), BandSchedule::kNoBand);
  }
  // Fewer bands than workers: some runs are empty from the start.
  BandSchedule few(2, 8);
  EXPECT_EQ(few.Next(0), 0u);
  EXPECT_EQ(few.Next(0), 1u);
  EXPECT_EQ(few.Next(0), BandSchedule::kNoBand);
  BandSchedule none(0, 0);
  EXPECT_EQ(none.Next(0), BandSchedule::kNoBand);
}

// Takes bands of a schedule on every worker of a pool, counting each band.
struct ScheduledJob {
  BandSchedule schedule;
  std::vector<std::atomic<int>> hits;
  std::vector<std::vector<std::uint32_t>> taken;  // per worker, in order

  ScheduledJob(std::uint32_t bands, std::uint32_t workers)
      : schedule(bands, workers), hits(bands), taken(workers) {}

  static std::uint32_t Step(void* context) {
    auto* job = static_cast<ScheduledJob*>(context);
    const std::uint32_t worker = DCDstrbtdPrcssng::CurrentWorker();
    const std::uint32_t band = job->schedule.Next(worker);
    if (band == BandSchedule::kNoBand) return 0;
    job->hits[band].fetch_add(1, std::memory_order_relaxed);
    job->taken[worker].push_back(band);
    return 1;
  }
};

TEST(BandScheduleTest, APoolRunTakesEveryBandOnceAndEachWorkerStartsAtItsOwnRun) {
  for (std::uint32_t workers : {1u, 3u, 8u}) {
    for (std::uint32_t bands : {1u, 7u, 500u}) {
      ScopedProcessorCount processors(workers);
      DCDstrbtdPrcssng pool(workers);
      ScheduledJob job(bands, workers);
      pool.SetJob(&ScheduledJob::Step, &job);
      pool.Run(1);
      EXPECT_TRUE(std::all_of(job.hits.begin(), job.hits.end(),
                              [](const std::atomic<int>& h) { return h == 1; }))
          << workers << " workers, " << bands << " bands";
      // Others take from the back of a run, so a worker that takes anything of its own run
      // (it may start late and find it all taken) starts at its first band.
      for (std::uint32_t w = 0; w < workers; ++w) {
        const auto start = static_cast<std::uint32_t>(std::uint64_t{bands} * w / workers);
        const auto end = static_cast<std::uint32_t>(std::uint64_t{bands} * (w + 1) / workers);
        const std::vector<std::uint32_t>& taken = job.taken[w];
        if (std::any_of(taken.begin(), taken.end(),
                        [&](std::uint32_t b) { return b >= start && b < end; })) {
          EXPECT_EQ(taken.front(), start) << "worker " << w;
        }
      }
    }
  }
}

TEST(WorkerPoolTest, WithoutTheParallelFlagOrWithOneWorkerOnlyTheCallerWorks) {
  struct Case {
    std::uint32_t workers;
    std::uint32_t parallel;
  };
  for (Case c : {Case{1, 1}, Case{1, 0}, Case{4, 0}}) {
    DCDstrbtdPrcssng pool(c.workers);
    IndexRecorder recorder(c.workers);
    pool.SetIndexedJob(&IndexRecorder::Step, &recorder);
    pool.Run(c.parallel);
    EXPECT_EQ(recorder.calls[0], 1);
    EXPECT_EQ(*recorder.threads[0].begin(), platform::CurrentThreadId());
    for (std::uint32_t i = 1; i < c.workers; ++i) EXPECT_EQ(recorder.calls[i], 0);
    // The lock is a no-op outside a parallel run.
    EXPECT_EQ(pool.Lock(), 0u);
    pool.Unlock(0);
  }
}

std::uint32_t CountPlainCalls(void* context) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
  return 0;
}

std::uint32_t CountIndexedCalls(void* context, std::uint32_t) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1000);
  return 0;
}

TEST(WorkerPoolTest, APlainJobLeftSetWinsOverAnIndexedJob) {
  DCDstrbtdPrcssng pool(2);
  std::atomic<int> calls{0};
  pool.SetJob(&CountPlainCalls, &calls);
  pool.SetIndexedJob(&CountIndexedCalls, &calls);
  pool.Run(0);
  EXPECT_EQ(calls.load(), 1);
  pool.SetJob(nullptr, nullptr);
  pool.SetIndexedJob(&CountIndexedCalls, &calls);
  pool.Run(0);
  EXPECT_EQ(calls.load(), 1001);
  pool.SetIndexedJob(nullptr, nullptr);
  pool.Run(1);  // no job: nothing is called
  EXPECT_EQ(calls.load(), 1001);
}

TEST(WorkerPoolTest, SharesFollowPoolSizesAndProcessorCount) {
  {
    // Two pools of 8 on 8 processors get 4 each; when one leaves the other gets all 8 back.
    ScopedProcessorCount processors(8);
    DCDstrbtdPrcssng a(8);
    DCDstrbtdPrcssng b(8);
    UpdatePoolShares(&a, true);
    UpdatePoolShares(&b, true);
    EXPECT_EQ(a.GetActiveCount(), 4u);
    EXPECT_EQ(b.GetActiveCount(), 4u);
    UpdatePoolShares(&b, false);
    EXPECT_EQ(a.GetActiveCount(), 8u);
    EXPECT_EQ(b.GetActiveCount(), 8u);
    UpdatePoolShares(&a, false);
  }
  {
    // 4, 4 and 8 workers on 6 processors: 1, 1 and 3, and the newest pool gets the last one.
    ScopedProcessorCount processors(6);
    DCDstrbtdPrcssng small1(4);
    DCDstrbtdPrcssng small2(4);
    DCDstrbtdPrcssng large(8);
    UpdatePoolShares(&small1, true);
    UpdatePoolShares(&small2, true);
    UpdatePoolShares(&large, true);
    EXPECT_EQ(small1.GetActiveCount(), 1u);
    EXPECT_EQ(small2.GetActiveCount(), 1u);
    EXPECT_EQ(large.GetActiveCount(), 4u);
    UpdatePoolShares(&small2, false);  // re-registering makes it the newest
    UpdatePoolShares(&small2, true);
    EXPECT_EQ(small1.GetActiveCount(), 1u);
    EXPECT_EQ(small2.GetActiveCount(), 2u);
    EXPECT_EQ(large.GetActiveCount(), 3u);
    for (DCDstrbtdPrcssng* pool : {&small1, &small2, &large}) UpdatePoolShares(pool, false);
    EXPECT_EQ(large.GetActiveCount(), 8u);
  }
  {
    // A share above a pool's size gives it all its workers, also after it was cut down.
    ScopedProcessorCount processors(12);
    DCDstrbtdPrcssng a(8);
    DCDstrbtdPrcssng b(8);
    UpdatePoolShares(&a, true);
    UpdatePoolShares(&b, true);
    EXPECT_EQ(a.GetActiveCount(), 6u);
    UpdatePoolShares(&b, false);
    EXPECT_EQ(a.GetActiveCount(), 8u);
    UpdatePoolShares(&a, false);
  }
}

TEST(WorkerPoolTest, SetActiveCountRefusesMoreThanTheWorkers) {
  DCDstrbtdPrcssng pool(3);
  EXPECT_EQ(pool.SetActiveCount(4), 0u);
  EXPECT_EQ(pool.GetActiveCount(), 3u);
  EXPECT_EQ(pool.SetActiveCount(1), 1u);
  EXPECT_EQ(pool.GetActiveCount(), 1u);
  EXPECT_EQ(pool.SetActiveCount(0), 1u);
  EXPECT_EQ(pool.GetActiveCount(), 3u);
}

// Pool A runs on a thread that did not make it; while it runs, pool B's run takes half the
// processors from it, and gives them back when it ends.
struct ShareProbe {
  explicit ShareProbe(DCDstrbtdPrcssng* pool) : a(pool) {}
  DCDstrbtdPrcssng* a;
  platform::Event a_running{platform::Event::Mode::kManualReset};
  platform::Event b_done{platform::Event::Mode::kManualReset};
  std::uint32_t seen_during_b = 0;

  static std::uint32_t RunA(void* context, std::uint32_t worker) {
    auto* probe = static_cast<ShareProbe*>(context);
    if (worker == 0) {
      probe->a_running.Set();
      probe->b_done.Wait();
    }
    return 0;
  }
  static std::uint32_t RunB(void* context, std::uint32_t worker) {
    auto* probe = static_cast<ShareProbe*>(context);
    if (worker == 0) probe->seen_during_b = probe->a->GetActiveCount();
    return 0;
  }
};

TEST(WorkerPoolTest, PoolsRunningAtOnceShareTheProcessors) {
  ScopedProcessorCount processors(8);
  DCDstrbtdPrcssng a(8);
  DCDstrbtdPrcssng b(8);
  ShareProbe probe(&a);
  a.SetIndexedJob(&ShareProbe::RunA, &probe);
  b.SetIndexedJob(&ShareProbe::RunB, &probe);
  platform::Thread runner;
  ASSERT_TRUE(runner.Start([&] { a.Run(1); }));
  ASSERT_TRUE(probe.a_running.Wait());
  b.Run(1);
  EXPECT_EQ(probe.seen_during_b, 4u);
  EXPECT_EQ(a.GetActiveCount(), 8u);
  probe.b_done.Set();
  ASSERT_TRUE(runner.Join());
}

// Every worker waits once; the last one to arrive is refused and starts a chain in which each
// woken worker wakes one more. WakeWaiting(1) must pick the lowest waiting index each time.
struct WakeChain {
  explicit WakeChain(DCDstrbtdPrcssng* p) : pool(p) {}
  DCDstrbtdPrcssng* pool;
  std::mutex mutex;
  std::vector<std::uint32_t> refused;
  std::vector<std::uint32_t> woken_in_order;
  std::vector<std::uint32_t> second_wait_results;

  static std::uint32_t Step(void* context, std::uint32_t worker) {
    auto* chain = static_cast<WakeChain*>(context);
    std::uint32_t result = chain->pool->WaitForWake(worker);
    {
      std::lock_guard lock(chain->mutex);
      (result == 0 ? chain->refused : chain->woken_in_order).push_back(worker);
    }
    chain->pool->WakeWaiting(1);
    return 0;
  }

  static std::uint32_t Release(void* context, std::uint32_t worker) {
    auto* chain = static_cast<WakeChain*>(context);
    std::uint32_t first = chain->pool->WaitForWake(worker);
    if (first == 0) chain->pool->WakeWaiting(0);
    // After WakeWaiting(0) every wait of this run returns at once.
    std::uint32_t second = chain->pool->WaitForWake(worker);
    std::lock_guard lock(chain->mutex);
    chain->second_wait_results.push_back(second);
    return 0;
  }
};

TEST(WorkerPoolTest, WaitForWakeNeverLetsTheLastWorkerWaitAndWakesLowestFirst) {
  ScopedProcessorCount processors(4);
  DCDstrbtdPrcssng pool(4);
  for (int round = 0; round < 20; ++round) {
    WakeChain chain(&pool);
    pool.SetIndexedJob(&WakeChain::Step, &chain);
    pool.Run(1);
    ASSERT_EQ(chain.refused.size(), 1u);
    ASSERT_EQ(chain.woken_in_order.size(), 3u);
    EXPECT_TRUE(std::is_sorted(chain.woken_in_order.begin(), chain.woken_in_order.end()));
  }
}

TEST(WorkerPoolTest, WakeWaitingZeroReleasesTheRestOfTheRun) {
  ScopedProcessorCount processors(4);
  DCDstrbtdPrcssng pool(4);
  for (int round = 0; round < 20; ++round) {
    WakeChain chain(&pool);
    pool.SetIndexedJob(&WakeChain::Release, &chain);
    pool.Run(1);
    EXPECT_EQ(chain.second_wait_results, std::vector<std::uint32_t>(4, 0));
  }
  // The release ends with its run: in the next one, workers wait again.
  WakeChain chain(&pool);
  pool.SetIndexedJob(&WakeChain::Step, &chain);
  pool.Run(1);
  EXPECT_EQ(chain.refused.size(), 1u);
  EXPECT_EQ(chain.woken_in_order.size(), 3u);
  EXPECT_EQ(pool.WaitForWake(1), 0u);  // outside a run nobody could wake it
  EXPECT_EQ(pool.WaitForWake(4), 0u);
}

// Counts the pool threads that have ended (their thread-local objects are destroyed then).
std::atomic<int> g_threads_ended{0};
struct EndOfThread {
  bool touched = false;
  ~EndOfThread() {
    if (touched) g_threads_ended.fetch_add(1);
  }
};
thread_local EndOfThread t_end_of_thread;

std::uint32_t TouchThreadLocal(void*, std::uint32_t worker) {
  if (worker != 0) t_end_of_thread.touched = true;
  return 0;
}

TEST(WorkerPoolTest, DestroyingAnIdlePoolEndsAllItsThreads) {
  ScopedProcessorCount processors(5);
  g_threads_ended = 0;
  {
    DCDstrbtdPrcssng pool(5);
    pool.SetIndexedJob(&TouchThreadLocal, nullptr);
    pool.Run(1);
    EXPECT_EQ(g_threads_ended.load(), 0);
  }
  EXPECT_EQ(g_threads_ended.load(), 4);
  DCDstrbtdPrcssng never_run(3);  // threads that never ran a job end as well
}

TEST(WorkerPoolTest, KeepsTheWorkersThatStartedWhenTheSystemRefusesThreads) {
  platform::SetThreadStartLimitForTesting(2);
  DCDstrbtdPrcssng pool(8);
  platform::SetThreadStartLimitForTesting(std::nullopt);
  ASSERT_EQ(pool.GetWorkerCount(), 3u);
  ScopedProcessorCount processors(3);
  IndexRecorder recorder(3);
  pool.SetIndexedJob(&IndexRecorder::Step, &recorder);
  pool.Run(1);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(recorder.calls[i], 1) << i;
  BandJob job(&pool, 1000);
  pool.SetIndexedJob(nullptr, nullptr);
  pool.SetJob(&BandJob::Step, &job);
  pool.Run(1);
  EXPECT_TRUE(job.EveryIndexOnce());
}

TEST(WorkerPoolTest, ThousandRunsInARowFromTwoThreadsNeverHang) {
  DCDstrbtdPrcssng pool(GetEngineWorkerCount());
  platform::Semaphore to_helper(0, 1);
  platform::Semaphore to_main(0, 1);
  std::atomic<int> failures{0};
  auto run_once = [&] {
    BandJob job(&pool, 64);
    pool.SetJob(&BandJob::Step, &job);
    pool.Run(1);
    if (!job.EveryIndexOnce()) failures.fetch_add(1);
  };
  // The helper runs every other pool run; the semaphores pass the turn back and forth.
  platform::Thread helper;
  ASSERT_TRUE(helper.Start([&] {
    for (int i = 0; i < 500; ++i) {
      to_helper.Acquire();
      run_once();
      to_main.Release();
    }
  }));
  for (int i = 0; i < 500; ++i) {
    run_once();
    to_helper.Release();
    to_main.Acquire();
  }
  ASSERT_TRUE(helper.Join());
  EXPECT_EQ(failures.load(), 0);
}

// More pool threads than processors, so that some of them come late to a run: a plain run ends
// without them once its work is handed out, and they must neither touch that run's job (its
// context lives on this stack frame only while the run lasts) nor take part twice in a later one.
// Every indexed run in between still runs once on every worker.
TEST(WorkerPoolTest, RunsOnAnOversubscribedPoolLeaveNoThreadBehindOrInTwice) {
  const std::uint32_t workers = std::max(4u, 4 * GetLogicalProcessorCount());
  DCDstrbtdPrcssng pool(workers);
  ASSERT_EQ(pool.GetWorkerCount(), workers);
  for (int round = 0; round < 300; ++round) {
    if (round % 3 == 2) {
      IndexRecorder recorder(workers);
      pool.SetJob(nullptr, nullptr);
      pool.SetIndexedJob(&IndexRecorder::Step, &recorder);
      pool.Run(1);
      pool.SetIndexedJob(nullptr, nullptr);
      ASSERT_EQ(recorder.calls, std::vector<int>(workers, 1)) << "round " << round;
    } else {
      BandJob job(&pool, 1 + round % 40);
      pool.SetJob(&BandJob::Step, &job);
      pool.Run(1);
      ASSERT_TRUE(job.EveryIndexOnce()) << "round " << round;
    }
  }
}

TEST(WorkerPoolTest, EngineWorkerCountIsTheProcessorCountUpTo64) {
  for (std::uint32_t processors : {1u, 8u, 64u, 96u}) {
    ScopedProcessorCount scoped(processors);
    EXPECT_EQ(GetEngineWorkerCount(), std::min(processors, 64u));
  }
}

}  // namespace
}  // namespace kve
