/*
 * Deals numbered chunks of a range to the workers of a shared pool, or to the calling thread when
 * no pool is usable. Run sets the bounds of each run, then RunNextChunk takes one chunk per call
 * until it returns 0. The bounds change only under the pool's lock, while the chunk's body runs
 * outside it.
 */
#include "display/particles/particle_jobs.h"

#include <atomic>

namespace kve {
namespace {

std::atomic<DCDstrbtdPrcssng*> g_pool{nullptr};

}  // namespace

void AttachParticlePool() { SetParticlePool(GetEngineWorkerPool()); }

// Release here pairs with the acquire in UsableParticlePool, so a thread that sees the pointer
// also sees the pool set up behind it.
void SetParticlePool(DCDstrbtdPrcssng* pool) { g_pool.store(pool, std::memory_order_release); }

DCDstrbtdPrcssng* UsableParticlePool() {
  DCDstrbtdPrcssng* pool = g_pool.load(std::memory_order_acquire);
  if (pool == nullptr || pool->IsCallingThreadInRun()) return nullptr;
  return pool;
}

namespace particle_jobs {
namespace {

// The run with the most chunks left.
std::uint32_t FullestRun(const ChunkJob& job) {
  std::uint32_t fullest = 0;
  for (std::uint32_t run = 1; run < job.runs; ++run) {
    if (job.end[run] - job.next[run] > job.end[fullest] - job.next[fullest]) fullest = run;
  }
  return fullest;
}

}  // namespace

std::uint32_t RunNextChunk(void* context) {
  auto& job = *static_cast<ChunkJob*>(context);
  const std::uint32_t entered = job.pool != nullptr ? job.pool->Lock() : 0;
  // Workers beyond the number of runs share one: with 64 runs, worker 70 uses run 6.
  const std::uint32_t own = DCDstrbtdPrcssng::CurrentWorker() % job.runs;
  const std::uint32_t run = job.next[own] < job.end[own] ? own : FullestRun(job);
  const bool found = job.next[run] < job.end[run];
  // Another worker's run is taken from its back: its owner keeps the chunks it had before.
  const std::uint32_t number = !found ? 0 : run == own ? job.next[run]++ : --job.end[run];
  if (job.pool != nullptr) job.pool->Unlock(entered);
  if (!found) return 0;
  const std::uint32_t first = number * job.chunk;
  // The last chunk may be short: for 2500 items in chunks of 1024, chunk 2 covers 2048 to 2500.
  job.call(job.body, first, first + std::min(job.chunk, job.count - first));
  return 1;
}

void Run(ChunkJob& job, ChunkOrder order) {
  const std::uint32_t chunks = job.count / job.chunk + (job.count % job.chunk != 0 ? 1 : 0);
  job.runs = job.pool != nullptr && order == ChunkOrder::kRunPerWorker
                 ? std::min(job.pool->GetWorkerCount(), kMaxRuns)
                 : 1;
  for (std::uint32_t run = 0; run < job.runs; ++run) {
    // Neighbouring runs share a bound, so no chunk is lost or dealt twice: 10 chunks in 4 runs
    // split at 0, 2, 5, 7 and 10. The product is formed in 64 bits to avoid overflow.
    job.next[run] = static_cast<std::uint32_t>(std::uint64_t{chunks} * run / job.runs);
    job.end[run] = static_cast<std::uint32_t>(std::uint64_t{chunks} * (run + 1) / job.runs);
  }
  if (job.pool == nullptr) {
    while (RunNextChunk(&job) != 0) {
    }
    return;
  }
  job.pool->SetJob(RunNextChunk, &job);
  job.pool->Run(1);
  // The job lives in the caller's frame, so the pool must not keep its address afterwards.
  job.pool->SetJob(nullptr, nullptr);
}

}  // namespace particle_jobs
}  // namespace kve
