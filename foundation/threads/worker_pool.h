// DCDstrbtdPrcssng: the engine's pool of worker threads for data-parallel work. The thread that
// calls Run is worker 0; workers 1 to n - 1 are threads of the pool, parked between runs. A run
// calls the job on every worker again and again until it returns 0 there, so the job hands out
// its own pieces of work (typically the next band, taken under the pool's Lock). Pools that run
// at the same time share the machine's logical processors in proportion to their sizes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/sync.h"

namespace kve {

class DCDstrbtdPrcssng {
 public:
  // A job: returns nonzero while it did work (it is called again), 0 once no work is left for
  // the calling worker (it may still be called again in the same run and must return 0 again).
  // It runs on several threads at once.
  using JobCallback = std::uint32_t (*)(void* context);
  using IndexedJobCallback = std::uint32_t (*)(void* context, std::uint32_t worker);

  // A pool of worker_count workers including the caller of Run (0 counts as 1; 1 means no
  // threads). When the system refuses a thread, the pool keeps the workers it could start.
  explicit DCDstrbtdPrcssng(std::uint32_t worker_count);
  // Ends and joins every worker thread. Not while a run is going on.
  virtual ~DCDstrbtdPrcssng();
  DCDstrbtdPrcssng(const DCDstrbtdPrcssng&) = delete;
  DCDstrbtdPrcssng& operator=(const DCDstrbtdPrcssng&) = delete;

  // The job and its context stay set between runs until changed; (null, null) clears them.
  // Set them only while no run is going on.
  void SetJob(JobCallback job, void* context);
  // A job that also receives the worker index (0 .. GetWorkerCount() - 1). A plain job that is
  // still set wins over an indexed one, so callers clear their plain job (SetJob(null, null))
  // after their run, and before setting an indexed job.
  void SetIndexedJob(IndexedJobCallback job, void* context);

  // Runs the job to completion and returns when every worker has finished with it. With the
  // parallel flag 0, or in a pool of one worker, the caller alone calls it until it returns 0.
  // A plain job hands out its work to whichever worker asks, so once the caller has run out of
  // work the run is closed: a pool thread that has not started on it by then (one the system
  // has not given a processor yet) stays out, and the run ends when those that started are done.
  // An indexed job runs on every worker. One thread at a time per pool, from any thread (not
  // only the one that made the pool).
  void Run(std::uint32_t parallel);

  // The number of workers, the caller of Run included.
  std::uint32_t GetWorkerCount() const { return worker_count_; }

  // The index of the calling thread among the workers of the run it works in: 0 for the thread
  // that called Run (and for a thread outside every run), i for worker i of a pool. A plain job
  // learns its worker index here, for example to pick its own share of the work.
  static std::uint32_t CurrentWorker();
  // Whether the calling thread works in a run of this pool (as its caller or one of its threads,
  // at any depth of runs inside runs): a job that wants the pool must then do its work alone, as
  // a run of the pool inside its own run would wait for itself.
  bool IsCallingThreadInRun() const;

  // The pool's shared lock, for jobs to hand out work. Lock enters it only during a parallel run
  // (the same job can then run alone on the caller without locking) and returns 1 when it did.
  // Unlock leaves it during a parallel run, or when given 1 (Lock's result).
  std::uint32_t Lock();
  void Unlock(std::uint32_t entered);

  // For jobs whose workers wait for each other, during a parallel run. WaitForWake blocks
  // worker `worker` until WakeWaiting wakes it and returns 1. It returns 0 at once when the index
  // is not below the worker count, outside a parallel run, after WakeWaiting(0) in this run, or
  // when every other worker is already waiting (nobody would be left to wake it).
  std::uint32_t WaitForWake(std::uint32_t worker);
  // Wakes up to count waiting workers, lowest indices first. 0 wakes all of them and makes every
  // later WaitForWake of this run return 0 at once.
  void WakeWaiting(std::uint32_t count);

  // How many workers take part in a run: workers at or above this index pause before their next
  // call of the job until the count rises again. 0 means all; a count above the worker count is
  // refused (returns 0, nothing changes); otherwise returns 1. Set by the processor share.
  std::uint32_t SetActiveCount(std::uint32_t count);
  std::uint32_t GetActiveCount() const { return active_count_.load(std::memory_order_acquire); }

 private:
  friend void UpdatePoolShares(DCDstrbtdPrcssng* pool, bool add);

  struct Worker {
    platform::Event wake{platform::Event::Mode::kAutoReset};
    bool waiting = false;  // under the shared lock
    platform::Thread thread;
  };

  void WorkerMain(std::uint32_t index);
  // Takes the pool thread into the run of the generation unless that run is closed or over.
  bool EnterRun(std::uint32_t generation);
  void LeaveRun();
  std::uint32_t RunJobOnce(std::uint32_t index);

  static constexpr std::uint32_t kWeight = 2;

  std::uint32_t worker_count_ = 1;
  std::atomic<std::uint32_t> active_count_{1};
  JobCallback job_ = nullptr;
  IndexedJobCallback indexed_job_ = nullptr;
  void* context_ = nullptr;

  std::atomic<bool> alive_{true};
  std::atomic<bool> parallel_{false};
  // Each run (and the destructor) moves the generation on; parked workers wait for that. It and
  // the count below get cache lines of their own: workers spin on the first while they write
  // the second.
  alignas(64) std::atomic<std::uint32_t> generation_{0};
  // Pool threads that have not finished the current run yet (an indexed run waits for it).
  alignas(64) std::atomic<std::uint32_t> remaining_{0};
  // The current run: its generation in the high half, kRunClosed, and the number of pool threads
  // working in it. A thread enters only while it is open, so the caller waits for no more than
  // those.
  alignas(64) std::atomic<std::uint64_t> run_state_{0};
  static constexpr std::uint64_t kRunClosed = std::uint64_t{1} << 31;
  alignas(64) platform::RecursiveMutex lock_{4000};
  bool released_ = false;            // under lock_
  std::uint32_t waiting_count_ = 0;  // under lock_
  std::vector<std::unique_ptr<Worker>> workers_;

  // The processor share registry's link; under the registry's mutex.
  DCDstrbtdPrcssng* next_registered_ = nullptr;
};

// Adds the pool to (add) or removes it from the registry of pools that are running, and shares
// the logical processors anew among the registered pools: each gets workers x weight x
// processors / total (at least 1, at most its worker count), and the newest pool gets what is
// left over. A pool leaving the registry gets all its workers back. Run calls this itself.
void UpdatePoolShares(DCDstrbtdPrcssng* pool, bool add);

// The number of logical processors the shares are computed for.
std::uint32_t GetLogicalProcessorCount();
// The size of the engine's main pool: one worker per logical processor, at most 64.
std::uint32_t GetEngineWorkerCount();

// The engine's main pool, which band-parallel image jobs, scene composition, movie decoding and
// parallel script runs share. The start-up chain makes it with GetEngineWorkerCount workers and
// shutdown deletes it, both on the main thread; null before and after.
void CreateEngineWorkerPool();
void DeleteEngineWorkerPool();
DCDstrbtdPrcssng* GetEngineWorkerPool();
// Pretends the machine has `count` logical processors; 0 goes back to the real count. Tests only.
void SetLogicalProcessorCountForTesting(std::uint32_t count);

}  // namespace kve
