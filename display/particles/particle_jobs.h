// The worker pool that the particle controls share, and the one way they use it: a range of
// items cut into chunks that the workers take one after another under the pool's lock, either in
// order or dealt out in one run per worker, so that a worker gets the same items on every call
// with the same count (and finds them in its cache); a worker whose run is done then takes from
// the end of the run with the most chunks left. Without a pool, or on a thread that already works
// in a run of that pool (a parallel script run's worker), the calling thread does all the chunks
// alone, in order, as a run inside a run would wait for itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/threads/worker_pool.h"

namespace kve {

// The engine's worker pool becomes the particles' pool (engine start-up).
void AttachParticlePool();
// Any pool, or null for none.
void SetParticlePool(DCDstrbtdPrcssng* pool);
// The pool to run on from the calling thread: null when there is none or the thread works in a
// run of it.
DCDstrbtdPrcssng* UsableParticlePool();

enum class ChunkOrder { kInOrder, kRunPerWorker };

namespace particle_jobs {

inline constexpr std::uint32_t kMaxRuns = 64;

struct ChunkJob {
  DCDstrbtdPrcssng* pool;
  std::uint32_t count;
  std::uint32_t chunk;
  void* body;
  void (*call)(void* body, std::uint32_t first, std::uint32_t end);
  // Each worker's run of chunk numbers [next, end), under the pool's lock.
  std::uint32_t runs = 1;
  std::array<std::uint32_t, kMaxRuns> next{};
  std::array<std::uint32_t, kMaxRuns> end{};
};

std::uint32_t RunNextChunk(void* context);
void Run(ChunkJob& job, ChunkOrder order);

}  // namespace particle_jobs

// body(first, end) for every chunk of [0, count); chunks may run at the same time on several
// workers.
template <typename Body>
void RunInChunks(std::uint32_t count, std::uint32_t chunk, ChunkOrder order, Body& body) {
  particle_jobs::ChunkJob job{UsableParticlePool(), count, std::max<std::uint32_t>(chunk, 1), &body,
                              [](void* b, std::uint32_t first, std::uint32_t end) {
                                (*static_cast<Body*>(b))(first, end);
                              }};
  particle_jobs::Run(job, order);
}

}  // namespace kve
