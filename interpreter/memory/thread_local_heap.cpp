/*
 * Manages a heap as two lists of ranges over one reserved address range: free ranges sorted by
 * offset and used blocks in the order they were handed out. Allocation moves bytes from the first
 * list to the second and freeing moves them back, with InsertFree merging neighbours. Nothing here
 * locks, so threads sharing a heap must take turns; only the size is atomic.
 */
#include "interpreter/memory/thread_local_heap.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace kve {

namespace {

constexpr std::uint64_t kLargestSize = 0xFFFFFFFFull;

}  // namespace

ThreadLocalHeap::ThreadLocalHeap() : memory_(std::size_t{1} << 32) {
  if (!memory_.Commit(kInitialSize)) throw std::bad_alloc();
  size_.store(kInitialSize, std::memory_order_release);
  free_.push_back({0, kInitialSize});
}

// The added part alone must hold n bytes, so the next pass succeeds. From 32768, a request for
// 100000 that fits nowhere tries 65536 and 131072 and settles on 262144. Doubling stops at
// 0x80000000, as the next size exceeds 32 bits.
std::uint32_t ThreadLocalHeap::Allocate(std::uint32_t n) {
  for (;;) {
    const std::uint32_t offset = AllocateWithoutGrowing(n);
    if (offset != 0xFFFFFFFF) return offset;
    const std::uint64_t old_size = size();
    std::uint64_t new_size = old_size * 2;
    while (new_size - old_size < n) new_size *= 2;
    if (new_size > kLargestSize || !memory_.Commit(new_size)) return 0xFFFFFFFF;
    // Published after the commit, so a thread that reads the new size finds the memory behind it
    // usable.
    size_.store(static_cast<std::uint32_t>(new_size), std::memory_order_release);
    InsertFree(
        {static_cast<std::uint32_t>(old_size), static_cast<std::uint32_t>(new_size - old_size)});
  }
}

std::uint32_t ThreadLocalHeap::AllocateWithoutGrowing(std::uint32_t n) {
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->size < n) continue;
    const std::uint32_t offset = it->offset;
    used_.push_back({offset, n});
    if (it->size == n) {
      free_.erase(it);
    } else {
      it->offset += n;
      it->size -= n;
    }
    return offset;
  }
  return 0xFFFFFFFF;
}

bool ThreadLocalHeap::Free(std::uint32_t offset) {
  Range block;
  if (!TakeOut(offset, block)) return false;
  PutBackFree(block);
  return true;
}

bool ThreadLocalHeap::TakeOut(std::uint32_t offset, Range& block) {
  // Newest first: a zero-byte block may share its offset with a later one.
  for (auto it = used_.rbegin(); it != used_.rend(); ++it) {
    if (it->offset != offset) continue;
    block = *it;
    used_.erase(std::next(it).base());
    return true;
  }
  return false;
}

void ThreadLocalHeap::PutBackFree(Range block) {
  // A zero-byte block took no space, and its offset may lie inside a free range already.
  if (block.size != 0) InsertFree(block);
}

// Returning {16, 16} between {0, 16} and {32, 8} leaves the single range {0, 40}.
void ThreadLocalHeap::InsertFree(Range range) {
  auto next =
      std::lower_bound(free_.begin(), free_.end(), range.offset,
                       [](const Range& r, std::uint32_t offset) { return r.offset < offset; });
  if (next != free_.begin()) {
    auto before = std::prev(next);
    if (before->offset + before->size == range.offset) {
      before->size += range.size;
      if (next != free_.end() && before->offset + before->size == next->offset) {
        before->size += next->size;
        free_.erase(next);
      }
      return;
    }
  }
  if (next != free_.end() && range.offset + range.size == next->offset) {
    next->offset = range.offset;
    next->size += range.size;
    return;
  }
  free_.insert(next, range);
}

}  // namespace kve
