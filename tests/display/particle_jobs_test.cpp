// The particles' chunked runs: every item exactly once, in chunks of the size asked for, alone
// (in order) and on pools of several sizes, with the chunks in order or dealt out in one run per
// worker.
#include "display/particles/particle_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/threads/worker_pool.h"

namespace kve {
namespace {

struct Visits {
  explicit Visits(std::uint32_t count) : items(count) {}
  std::vector<std::atomic<std::uint32_t>> items;
  std::mutex mutex;
  std::vector<std::uint32_t> firsts;
};

TEST(ParticleJobsTest, EveryItemOnceInChunksOfTheSizeAskedFor) {
  struct Case {
    std::uint32_t count;
    std::uint32_t chunk;
  };
  const Case cases[] = {{0, 8}, {1, 8}, {1000, 7}, {32768, 1024}, {5, 1}, {3, 0}};
  for (const std::uint32_t workers : {0u, 1u, 3u, 4u}) {
    std::unique_ptr<DCDstrbtdPrcssng> pool;
    if (workers != 0) pool = std::make_unique<DCDstrbtdPrcssng>(workers);
    SetParticlePool(pool.get());
    for (const ChunkOrder order : {ChunkOrder::kInOrder, ChunkOrder::kRunPerWorker}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, " << c.count << " items in "
                                          << c.chunk << "s, order " << static_cast<int>(order));
        Visits visits(c.count);
        const std::uint32_t size = c.chunk == 0 ? 1 : c.chunk;
        auto body = [&](std::uint32_t first, std::uint32_t end) {
          EXPECT_EQ(first % size, 0u);
          EXPECT_EQ(end, std::min(first + size, c.count));
          for (std::uint32_t i = first; i < end; ++i) ++visits.items[i];
          std::lock_guard lock(visits.mutex);
          visits.firsts.push_back(first);
        };
        RunInChunks(c.count, c.chunk, order, body);
        for (std::uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(visits.items[i].load(), 1u) << i;
        if (workers == 0) {
          // Alone, the chunks come in order.
          for (std::size_t k = 0; k < visits.firsts.size(); ++k) {
            ASSERT_EQ(visits.firsts[k], k * size);
          }
        }
      }
    }
  }
  SetParticlePool(nullptr);
}

}  // namespace
}  // namespace kve
