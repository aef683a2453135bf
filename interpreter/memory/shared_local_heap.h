// SharedLocalHeap: a thread's local heap while the workers of a parallel run share it. Were every
// call to take one lock, workers that take and give back blocks in a loop would spend their time
// handing that lock and the bookkeeping's cache lines to each other. So each worker keeps the last
// few blocks it gave back, on cache lines of its own, and takes the lowest of them back without the
// lock when first fit would choose it: it fits exactly and no free range of the heap lies below
// it. Blocks kept by the other workers count as in use until the heap would have to grow, when
// every kept block rejoins the free ranges first. A lone worker thus gets the very blocks a lone
// thread would, and a block is refused only when none would fit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "interpreter/memory/thread_local_heap.h"
#include "platform/system/sync.h"

namespace kve {

class SharedLocalHeap {
 public:
  // A caller that is none of the workers (as is any index at or above the worker count).
  static constexpr std::uint32_t kNoWorker = 0xFFFFFFFF;

  SharedLocalHeap(ThreadLocalHeap& heap, std::uint32_t workers);
  // Puts the workers' blocks back into the heap: used when lent out, free when kept.
  ~SharedLocalHeap();
  SharedLocalHeap(const SharedLocalHeap&) = delete;
  SharedLocalHeap& operator=(const SharedLocalHeap&) = delete;

  // As ThreadLocalHeap::Allocate and Free, for the worker with that index (or kNoWorker).
  std::uint32_t Allocate(std::uint32_t n, std::uint32_t worker);
  bool Free(std::uint32_t offset, std::uint32_t worker);

 private:
  static constexpr std::uint32_t kSlots = 8;
  enum SlotState : std::uint32_t { kEmpty, kKept, kLent };
  // A worker's blocks. A state changes without the lock only in its own worker (kept to lent and
  // back); other threads change it under the lock. A block changes only under the lock while its
  // slot is empty.
  struct alignas(64) Slots {
    std::atomic<std::uint32_t> state[kSlots] = {};
    ThreadLocalHeap::Range block[kSlots];
  };

  Slots* SlotsOf(std::uint32_t worker) {
    return worker < worker_count_ ? &slots_[worker] : nullptr;
  }
  std::uint32_t AllocateLocked(std::uint32_t n, Slots* own);
  bool FreeLocked(std::uint32_t offset, Slots* own);
  // Takes the block lent out at the offset from whichever worker has it.
  bool TakeLent(std::uint32_t offset, ThreadLocalHeap::Range& block);
  // The worker's kept blocks rejoin the free ranges.
  void ReleaseKept(Slots& slots);
  // After the free ranges changed.
  void PublishLowestFree();

  ThreadLocalHeap& heap_;
  const std::uint32_t worker_count_;
  std::unique_ptr<Slots[]> slots_;
  // The offset of the lowest free range (0xFFFFFFFF without one), read by every worker: written
  // only when it changes, on a line of its own.
  alignas(64) std::atomic<std::uint32_t> lowest_free_{0xFFFFFFFF};
  // A waiter spins first: the lock is held for a few steps of the bookkeeping only.
  alignas(64) platform::RecursiveMutex lock_{kLockSpins};
  static constexpr std::uint32_t kLockSpins = 2000;
};

}  // namespace kve
