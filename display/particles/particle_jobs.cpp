#include "display/particles/particle_jobs.h"

#include <atomic>

namespace kve {
namespace {

std::atomic<DCDstrbtdPrcssng*> g_pool{nullptr};

}  // namespace

void AttachParticlePool() { SetParticlePool(GetEngineWorkerPool()); }

void SetParticlePool(DCDstrbtdPrcssng* pool) { g_pool.store(pool, std::memory_order_release); }

DCDstrbtdPrcssng* UsableParticlePool() {
  DCDstrbtdPrcssng* pool = g_pool.load(std::memory_order_acquire);
  if (pool == nullptr || pool->IsCallingThreadInRun()) return nullptr;
  return pool;
}

namespace particle_jobs {

std::uint32_t RunNextChunk(void* context) {
  auto& job = *static_cast<ChunkJob*>(context);
  const std::uint32_t entered = job.pool != nullptr ? job.pool->Lock() : 0;
  const std::uint32_t first = job.next;
  if (first < job.count) job.next = first + std::min(job.chunk, job.count - first);
  const std::uint32_t end = job.next;
  if (job.pool != nullptr) job.pool->Unlock(entered);
  if (first >= job.count) return 0;
  job.call(job.body, first, end);
  return 1;
}

void Run(ChunkJob& job) {
  if (job.pool == nullptr) {
    while (RunNextChunk(&job) != 0) {
    }
    return;
  }
  job.pool->SetJob(RunNextChunk, &job);
  job.pool->Run(1);
  job.pool->SetJob(nullptr, nullptr);
}

}  // namespace particle_jobs
}  // namespace kve
