// The local heap as parallel workers share it: a lone worker gets the blocks a lone thread would,
// blocks kept by other workers rejoin before the heap grows, a block may be given back by any
// worker but only once, and workers that race on it never get overlapping blocks.
#include "interpreter/memory/shared_local_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace kve {
namespace {

using Range = ThreadLocalHeap::Range;

std::vector<Range> Sorted(std::vector<Range> blocks) {
  std::sort(blocks.begin(), blocks.end(),
            [](const Range& a, const Range& b) { return a.offset < b.offset; });
  return blocks;
}

// Random allocations (zero bytes, small, repeated sizes, larger than the heap) and frees (of live
// blocks, newest or any, of offsets never handed out or given back already), the same on a lone
// thread's heap and on worker 1 of a shared one: every answer and the heaps afterwards agree.
TEST(SharedLocalHeapTest, ALoneWorkerGetsTheBlocksALoneThreadWould) {
  constexpr std::uint32_t kSizes[] = {0, 8, 16, 32, 32, 32, 64, 100, 5000, 40000};
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    ThreadLocalHeap alone;
    ThreadLocalHeap shared_heap;
    std::optional<SharedLocalHeap> shared(std::in_place, shared_heap, 3);
    std::vector<std::uint32_t> live;
    for (int step = 0; step < 2000; ++step) {
      const std::uint32_t pick = random();
      if (live.empty() || pick % 3 == 0) {
        const std::uint32_t n = kSizes[pick / 3 % std::size(kSizes)];
        const std::uint32_t offset = alone.Allocate(n);
        ASSERT_EQ(shared->Allocate(n, 1), offset) << step;
        live.push_back(offset);
        continue;
      }
      std::uint32_t offset = pick % 5 == 0 ? live.back() : live[pick / 5 % live.size()];
      if (pick % 7 == 0) offset += 4;  // probably no block starts there
      const bool freed = alone.Free(offset);
      ASSERT_EQ(shared->Free(offset, 1), freed) << step;
      if (freed) live.erase(std::find(live.begin(), live.end(), offset));
    }
    shared.reset();
    EXPECT_EQ(shared_heap.size(), alone.size());
    EXPECT_EQ(shared_heap.free_ranges(), alone.free_ranges());
    EXPECT_EQ(Sorted(shared_heap.used_blocks()), Sorted(alone.used_blocks()));
  }
}

TEST(SharedLocalHeapTest, BlocksKeptByOtherWorkersRejoinBeforeTheHeapGrows) {
  ThreadLocalHeap heap;
  {
    SharedLocalHeap shared(heap, 2);
    ASSERT_EQ(shared.Allocate(32768, 0), 0u);
    ASSERT_TRUE(shared.Free(0, 0));  // worker 0 keeps the whole heap
    EXPECT_EQ(shared.Allocate(100, 1), 0u);
    EXPECT_EQ(shared.Allocate(32668, SharedLocalHeap::kNoWorker), 100u);
    EXPECT_EQ(heap.size(), 32768u);
    // A heap that cannot grow refuses; the refusal changes nothing.
    EXPECT_EQ(shared.Allocate(0xFFFFFF00, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(shared.Free(100, 0));
    EXPECT_TRUE(shared.Free(0, 1));
  }
  EXPECT_EQ(heap.free_ranges(), (std::vector<Range>{{0, 32768}}));
  EXPECT_TRUE(heap.used_blocks().empty());
}

// Worker 0 takes its kept block back (lent out again without the lock); another worker gives it
// back, and after that nobody can. A block still lent out when sharing ends is used again.
TEST(SharedLocalHeapTest, AnyWorkerGivesABlockBackOnce) {
  ThreadLocalHeap heap;
  {
    SharedLocalHeap shared(heap, 2);
    const std::uint32_t a = shared.Allocate(48, 0);
    ASSERT_TRUE(shared.Free(a, 0));
    ASSERT_EQ(shared.Allocate(48, 0), a);
    EXPECT_TRUE(shared.Free(a, 1));
    EXPECT_FALSE(shared.Free(a, 0));
    EXPECT_FALSE(shared.Free(a, 1));
    EXPECT_FALSE(shared.Free(a, SharedLocalHeap::kNoWorker));

    const std::uint32_t b = shared.Allocate(16, 1);
    ASSERT_TRUE(shared.Free(b, 1));
    ASSERT_EQ(shared.Allocate(16, 1), b);
  }
  EXPECT_EQ(heap.used_blocks(), (std::vector<Range>{{0, 16}}));
  EXPECT_TRUE(heap.Free(0));
  EXPECT_EQ(heap.free_ranges(), (std::vector<Range>{{0, 32768}}));
}

// Threads as workers: each takes two blocks, marks them and checks the marks, gives one back and
// passes the other on to the next worker, which gives it back; now and then a block larger than
// the first heap, which the worker keeps afterwards, so that the next one makes every kept block
// rejoin while the others take theirs back. A block handed out twice at once would show in the
// marks; the thread sanitizer watches the bookkeeping.
TEST(SharedLocalHeapTest, RacingWorkersNeverShareABlock) {
  constexpr std::uint32_t kWorkers = 4;
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  constexpr int kRounds = 3000;
  ThreadLocalHeap heap;
  std::atomic<std::uint32_t> mailboxes[kWorkers];
  for (auto& mailbox : mailboxes) mailbox.store(kNone);
  std::atomic<int> bad_marks{0};
  std::atomic<int> refusals{0};
  {
    SharedLocalHeap shared(heap, kWorkers);
    auto mark = [&heap](std::uint32_t offset, std::uint32_t n, std::uint8_t value) {
      std::fill_n(heap.data() + offset, n, value);
    };
    auto marked = [&heap](std::uint32_t offset, std::uint32_t n, std::uint8_t value) {
      return std::all_of(heap.data() + offset, heap.data() + offset + n,
                         [value](std::uint8_t byte) { return byte == value; });
    };
    // A block passed on carries its size in every byte.
    auto give_back_passed = [&](std::uint32_t passed, std::uint32_t w) {
      if (passed == kNone) return;
      const std::uint8_t size = heap.data()[passed];
      if (!marked(passed, size, size)) ++bad_marks;
      if (!shared.Free(passed, w)) ++refusals;
    };
    auto worker = [&](std::uint32_t w) {
      const auto own = static_cast<std::uint8_t>(w + 1);
      for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t n = 16 + static_cast<std::uint32_t>(round % 3) * 16;
        const std::uint32_t a = shared.Allocate(n, w);
        const std::uint32_t b = shared.Allocate(32, w);
        if (a == kNone || b == kNone) {
          ++refusals;
          return;
        }
        mark(a, n, own);
        mark(b, 32, own);
        if (round % 500 == 250) {
          const std::uint32_t big = shared.Allocate(40000, w);
          if (big == kNone || !shared.Free(big, w)) ++refusals;
        }
        if (!marked(a, n, own) || !marked(b, 32, own)) ++bad_marks;
        if (!shared.Free(b, w)) ++refusals;
        mark(a, n, static_cast<std::uint8_t>(n));
        give_back_passed(mailboxes[(w + 1) % kWorkers].exchange(a), w);
        give_back_passed(mailboxes[w].exchange(kNone), w);
      }
    };
    std::vector<std::thread> threads;
    for (std::uint32_t w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
    for (std::thread& thread : threads) thread.join();
    for (auto& mailbox : mailboxes) give_back_passed(mailbox.load(), SharedLocalHeap::kNoWorker);
  }
  EXPECT_EQ(bad_marks.load(), 0);
  EXPECT_EQ(refusals.load(), 0);
  EXPECT_TRUE(heap.used_blocks().empty());
  EXPECT_EQ(heap.free_ranges(), (std::vector<Range>{{0, heap.size()}}));
}

}  // namespace
}  // namespace kve
