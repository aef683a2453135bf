#include "foundation/threads/worker_pool.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "foundation/threads/await_change.h"

namespace kve {
namespace {

std::unique_ptr<DCDstrbtdPrcssng> g_engine_pool;

struct PoolRegistry {
  std::mutex mutex;
  DCDstrbtdPrcssng* head = nullptr;  // newest first
};

// Constant-initialised, so it exists before any pool whatever the order of static set-up.
constinit PoolRegistry g_registry;
// The calling thread's worker index in the innermost run it works in.
constinit thread_local std::uint32_t t_current_worker = 0;
// The pools whose runs the calling thread works in, innermost first: a pool's own thread has its
// pool at the bottom, and each Run adds its pool for as long as it lasts.
struct RunFrame {
  const DCDstrbtdPrcssng* pool;
  const RunFrame* outer;
};
constinit thread_local const RunFrame* t_runs = nullptr;
constinit std::atomic<std::uint32_t> g_processor_count_for_testing{0};

}  // namespace

DCDstrbtdPrcssng::DCDstrbtdPrcssng(std::uint32_t worker_count) {
  std::uint32_t wanted = std::max<std::uint32_t>(worker_count, 1);
  workers_.reserve(wanted);
  workers_.push_back(std::make_unique<Worker>());  // the caller of Run: no thread of its own
  for (std::uint32_t i = 1; i < wanted; ++i) {
    auto worker = std::make_unique<Worker>();
    // A worker that was never started must not be waited for, so the pool simply ends at the
    // first thread the system refuses.
    if (!worker->thread.Start([this, i] { WorkerMain(i); })) break;
    workers_.push_back(std::move(worker));
  }
  worker_count_ = static_cast<std::uint32_t>(workers_.size());
  active_count_.store(worker_count_, std::memory_order_release);
}

DCDstrbtdPrcssng::~DCDstrbtdPrcssng() {
  UpdatePoolShares(this, false);
  alive_.store(false, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (auto& worker : workers_) worker->thread.Join();
}

void DCDstrbtdPrcssng::SetJob(JobCallback job, void* context) {
  job_ = job;
  context_ = context;
}

void DCDstrbtdPrcssng::SetIndexedJob(IndexedJobCallback job, void* context) {
  indexed_job_ = job;
  context_ = context;
}

std::uint32_t DCDstrbtdPrcssng::CurrentWorker() { return t_current_worker; }

bool DCDstrbtdPrcssng::IsCallingThreadInRun() const {
  for (const RunFrame* frame = t_runs; frame != nullptr; frame = frame->outer) {
    if (frame->pool == this) return true;
  }
  return false;
}

void DCDstrbtdPrcssng::WorkerMain(std::uint32_t index) {
  t_current_worker = index;
  const RunFrame own{this, nullptr};
  t_runs = &own;
  // The generation was 0 when this thread was made; a run that began before the thread got
  // here has already moved it on and counts on this worker.
  std::uint32_t seen = 0;
  for (;;) {
    seen = AwaitChange(generation_, seen);
    if (!alive_.load(std::memory_order_relaxed)) return;
    // A thread that comes too late for a run goes back to waiting for the next one (or finds
    // that a later run has begun meanwhile, and tries that one).
    if (!EnterRun(seen)) continue;
    while (RunJobOnce(index) != 0) {
    }
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) remaining_.notify_one();
    LeaveRun();
  }
}

bool DCDstrbtdPrcssng::EnterRun(std::uint32_t generation) {
  std::uint64_t state = run_state_.load(std::memory_order_acquire);
  for (;;) {
    if (state >> 32 != generation || (state & kRunClosed) != 0) return false;
    if (run_state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
      return true;
    }
  }
}

void DCDstrbtdPrcssng::LeaveRun() {
  const std::uint64_t before = run_state_.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & kRunClosed) != 0 && (before & (kRunClosed - 1)) == 1) run_state_.notify_one();
}

std::uint32_t DCDstrbtdPrcssng::RunJobOnce(std::uint32_t index) {
  if (job_ == nullptr && indexed_job_ == nullptr) return 0;
  std::uint32_t active = active_count_.load(std::memory_order_acquire);
  while (index >= active) {
    active_count_.wait(active, std::memory_order_acquire);
    active = active_count_.load(std::memory_order_acquire);
  }
  return job_ != nullptr ? job_(context_) : indexed_job_(context_, index);
}

void DCDstrbtdPrcssng::Run(std::uint32_t parallel) {
  // The caller works as worker 0 of this run, also when it is a worker of another pool.
  const std::uint32_t outer_worker = t_current_worker;
  t_current_worker = 0;
  const RunFrame frame{this, t_runs};
  t_runs = &frame;
  struct Restore {
    std::uint32_t index;
    const RunFrame* outer;
    ~Restore() {
      t_current_worker = index;
      t_runs = outer;
    }
  } restore{outer_worker, frame.outer};
  if (parallel == 0 || worker_count_ < 2) {
    while (RunJobOnce(0) != 0) {
    }
    return;
  }
  lock_.Lock();
  released_ = false;
  lock_.Unlock();
  parallel_.store(true, std::memory_order_relaxed);
  UpdatePoolShares(this, true);
  remaining_.store(worker_count_ - 1, std::memory_order_relaxed);
  const bool every_worker = job_ == nullptr;
  const std::uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
  run_state_.store(std::uint64_t{generation} << 32, std::memory_order_relaxed);
  // Publishes the job, the context, the open run and the flags above to the workers.
  generation_.store(generation, std::memory_order_release);
  generation_.notify_all();

  while (RunJobOnce(0) != 0) {
  }

  if (every_worker) {
    // Giving the share back also lets any paused worker of this pool go on and finish.
    UpdatePoolShares(this, false);
    std::uint32_t left = remaining_.load(std::memory_order_acquire);
    while (left != 0) left = AwaitChange(remaining_, left);
  }
  // No pool thread may enter from now on; those inside are waited for (a plain run has given its
  // work out by now, so they only finish what they took).
  std::uint64_t state = run_state_.fetch_or(kRunClosed, std::memory_order_acq_rel) | kRunClosed;
  if (!every_worker) UpdatePoolShares(this, false);
  const std::uint64_t finished = std::uint64_t{generation} << 32 | kRunClosed;
  auto done = [&] { return (state = run_state_.load(std::memory_order_acquire)) == finished; };
  if (!SpinUntil(done)) {
    while (!done()) run_state_.wait(state, std::memory_order_acquire);
  }
  parallel_.store(false, std::memory_order_relaxed);
}

std::uint32_t DCDstrbtdPrcssng::Lock() {
  if (!parallel_.load(std::memory_order_relaxed)) return 0;
  lock_.Lock();
  return 1;
}

void DCDstrbtdPrcssng::Unlock(std::uint32_t entered) {
  if (parallel_.load(std::memory_order_relaxed) || entered == 1) lock_.Unlock();
}

std::uint32_t DCDstrbtdPrcssng::WaitForWake(std::uint32_t worker) {
  // Outside a parallel run no other worker could ever wake the caller.
  if (worker >= worker_count_ || !parallel_.load(std::memory_order_relaxed)) return 0;
  lock_.Lock();
  if (released_ || waiting_count_ + 1 >= worker_count_) {
    lock_.Unlock();
    return 0;
  }
  Worker& slot = *workers_[worker];
  slot.waiting = true;
  ++waiting_count_;
  lock_.Unlock();
  slot.wake.Wait();
  return 1;
}

void DCDstrbtdPrcssng::WakeWaiting(std::uint32_t count) {
  lock_.Lock();
  if (count == 0) released_ = true;
  std::uint32_t woken = 0;
  for (auto& worker : workers_) {
    if (count != 0 && woken == count) break;
    if (!worker->waiting) continue;
    // Marking it awake here, not in the woken thread, keeps a second WakeWaiting from choosing
    // the same worker again before it has run.
    worker->waiting = false;
    --waiting_count_;
    ++woken;
    worker->wake.Set();
  }
  lock_.Unlock();
}

std::uint32_t DCDstrbtdPrcssng::SetActiveCount(std::uint32_t count) {
  if (count == 0) count = worker_count_;
  if (count > worker_count_) return 0;
  std::uint32_t old = active_count_.exchange(count, std::memory_order_acq_rel);
  if (count > old) active_count_.notify_all();
  return 1;
}

void UpdatePoolShares(DCDstrbtdPrcssng* pool, bool add) {
  std::lock_guard guard(g_registry.mutex);
  std::uint64_t total = 0;
  for (DCDstrbtdPrcssng** link = &g_registry.head; *link != nullptr;) {
    DCDstrbtdPrcssng* entry = *link;
    if (entry == pool) {
      *link = entry->next_registered_;
      entry->next_registered_ = nullptr;
      continue;
    }
    total += std::uint64_t{entry->worker_count_} * DCDstrbtdPrcssng::kWeight;
    link = &entry->next_registered_;
  }
  if (add) {
    pool->next_registered_ = g_registry.head;
    g_registry.head = pool;
    total += std::uint64_t{pool->worker_count_} * DCDstrbtdPrcssng::kWeight;
  } else {
    pool->SetActiveCount(0);
  }
  if (total == 0) return;

  std::uint64_t processors = GetLogicalProcessorCount();
  std::uint64_t sum = 0;
  std::uint64_t head_share = 0;
  for (DCDstrbtdPrcssng* entry = g_registry.head; entry != nullptr;
       entry = entry->next_registered_) {
    std::uint64_t share =
        std::uint64_t{entry->worker_count_} * DCDstrbtdPrcssng::kWeight * processors / total;
    share = std::max<std::uint64_t>(share, 1);
    // A share above the worker count gives the pool all its workers, so a pool that was cut
    // down while others ran never stays cut down once they are gone.
    entry->SetActiveCount(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(share, entry->worker_count_)));
    sum += share;
    if (entry == g_registry.head) head_share = share;
  }
  // Every pool weighs the same, so the newest one is the first of the greatest weight and
  // takes the processors that the rounding down left over.
  if (sum < processors) {
    DCDstrbtdPrcssng* head = g_registry.head;
    head->SetActiveCount(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(head_share + (processors - sum), head->worker_count_)));
  }
}

std::uint32_t GetLogicalProcessorCount() {
  std::uint32_t count = g_processor_count_for_testing.load(std::memory_order_relaxed);
  if (count != 0) return count;
  // Asking the system reads a file each time; every parallel run needs the count twice.
  static const std::uint32_t machine = std::max(1u, std::thread::hardware_concurrency());
  return machine;
}

std::uint32_t GetEngineWorkerCount() {
  return std::min<std::uint32_t>(GetLogicalProcessorCount(), 64);
}

void CreateEngineWorkerPool() {
  g_engine_pool = std::make_unique<DCDstrbtdPrcssng>(GetEngineWorkerCount());
}

void DeleteEngineWorkerPool() { g_engine_pool.reset(); }

DCDstrbtdPrcssng* GetEngineWorkerPool() { return g_engine_pool.get(); }

void SetLogicalProcessorCountForTesting(std::uint32_t count) {
  g_processor_count_for_testing.store(count, std::memory_order_relaxed);
}

}  // namespace kve
