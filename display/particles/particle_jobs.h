// The worker pool that the particle controls share, and the one way they use it: a range of
// items cut into chunks that the workers take one after another under the pool's lock. Without a
// pool, or on a thread that already works in a run of that pool (a parallel script run's worker),
// the calling thread does all the chunks alone, as a run inside a run would wait for itself.
#pragma once

#include <algorithm>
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

namespace particle_jobs {

struct ChunkJob {
  DCDstrbtdPrcssng* pool;
  std::uint32_t next;  // under the pool's lock
  std::uint32_t count;
  std::uint32_t chunk;
  void* body;
  void (*call)(void* body, std::uint32_t first, std::uint32_t end);
};

std::uint32_t RunNextChunk(void* context);
void Run(ChunkJob& job);

}  // namespace particle_jobs

// body(first, end) for every chunk of [0, count); chunks may run at the same time on several
// workers.
template <typename Body>
void RunInChunks(std::uint32_t count, std::uint32_t chunk, Body& body) {
  particle_jobs::ChunkJob job{UsableParticlePool(),
                              0,
                              count,
                              std::max<std::uint32_t>(chunk, 1),
                              &body,
                              [](void* b, std::uint32_t first, std::uint32_t end) {
                                (*static_cast<Body*>(b))(first, end);
                              }};
  particle_jobs::Run(job);
}

}  // namespace kve
