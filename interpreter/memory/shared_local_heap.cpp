#include "interpreter/memory/shared_local_heap.h"

namespace kve {
namespace {

bool ChangeState(std::atomic<std::uint32_t>& state, std::uint32_t from, std::uint32_t to) {
  return state.compare_exchange_strong(from, to, std::memory_order_acq_rel,
                                       std::memory_order_relaxed);
}

}  // namespace

SharedLocalHeap::SharedLocalHeap(ThreadLocalHeap& heap, std::uint32_t workers)
    : heap_(heap), worker_count_(workers), slots_(std::make_unique<Slots[]>(workers)) {
  PublishLowestFree();
}

SharedLocalHeap::~SharedLocalHeap() {
  for (std::uint32_t w = 0; w < worker_count_; ++w) {
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      const std::uint32_t state = slots_[w].state[i].load(std::memory_order_acquire);
      if (state == kLent) heap_.PutBackUsed(slots_[w].block[i]);
      if (state == kKept) heap_.PutBackFree(slots_[w].block[i]);
    }
  }
}

std::uint32_t SharedLocalHeap::Allocate(std::uint32_t n, std::uint32_t worker) {
  Slots* own = SlotsOf(worker);
  if (own != nullptr) {
    // The lowest kept block: first fit chooses it when it fits exactly (a larger one would be
    // split, and a smaller one would join any kept block right after it).
    std::uint32_t first = kSlots;
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      if (own->state[i].load(std::memory_order_relaxed) != kKept) continue;
      if (first == kSlots || own->block[i].offset < own->block[first].offset) first = i;
    }
    if (first != kSlots && own->block[first].size == n &&
        own->block[first].offset < lowest_free_.load(std::memory_order_relaxed) &&
        ChangeState(own->state[first], kKept, kLent)) {
      return own->block[first].offset;
    }
  }
  const platform::RecursiveMutexHold held(lock_);
  return AllocateLocked(n, own);
}

bool SharedLocalHeap::Free(std::uint32_t offset, std::uint32_t worker) {
  Slots* own = SlotsOf(worker);
  if (own != nullptr) {
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      if (own->state[i].load(std::memory_order_relaxed) == kLent &&
          own->block[i].offset == offset) {
        if (ChangeState(own->state[i], kLent, kKept)) return true;
        break;
      }
    }
  }
  const platform::RecursiveMutexHold held(lock_);
  return FreeLocked(offset, own);
}

std::uint32_t SharedLocalHeap::AllocateLocked(std::uint32_t n, Slots* own) {
  // First fit counts the caller's kept blocks as free, as a lone thread's heap would.
  if (own != nullptr) ReleaseKept(*own);
  std::uint32_t offset = heap_.AllocateWithoutGrowing(n);
  if (offset == 0xFFFFFFFF) {
    for (std::uint32_t w = 0; w < worker_count_; ++w) ReleaseKept(slots_[w]);
    offset = heap_.Allocate(n);
  }
  PublishLowestFree();
  return offset;
}

bool SharedLocalHeap::FreeLocked(std::uint32_t offset, Slots* own) {
  ThreadLocalHeap::Range block;
  // A block lent out by a worker is newer than any zero-byte block at its offset: none can be
  // made there while a worker has it.
  if (!TakeLent(offset, block) && !heap_.TakeOut(offset, block)) return false;
  // Only the caller fills its empty slots, and the others empty them only under the lock.
  std::uint32_t empty = kSlots;
  for (std::uint32_t i = 0; own != nullptr && i < kSlots && empty == kSlots; ++i) {
    if (own->state[i].load(std::memory_order_relaxed) == kEmpty) empty = i;
  }
  if (empty != kSlots && block.size != 0) {
    own->block[empty] = block;
    own->state[empty].store(kKept, std::memory_order_release);
  } else {
    heap_.PutBackFree(block);
  }
  PublishLowestFree();
  return true;
}

bool SharedLocalHeap::TakeLent(std::uint32_t offset, ThreadLocalHeap::Range& block) {
  for (std::uint32_t w = 0; w < worker_count_; ++w) {
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      if (slots_[w].block[i].offset == offset && ChangeState(slots_[w].state[i], kLent, kEmpty)) {
        block = slots_[w].block[i];
        return true;
      }
    }
  }
  return false;
}

void SharedLocalHeap::ReleaseKept(Slots& slots) {
  for (std::uint32_t i = 0; i < kSlots; ++i) {
    if (ChangeState(slots.state[i], kKept, kEmpty)) heap_.PutBackFree(slots.block[i]);
  }
}

void SharedLocalHeap::PublishLowestFree() {
  const std::vector<ThreadLocalHeap::Range>& free = heap_.free_ranges();
  const std::uint32_t lowest = free.empty() ? 0xFFFFFFFF : free.front().offset;
  if (lowest_free_.load(std::memory_order_relaxed) != lowest) {
    lowest_free_.store(lowest, std::memory_order_relaxed);
  }
}

}  // namespace kve
