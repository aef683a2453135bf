// ThreadLocalHeap: the growable memory of one VM thread that scripts allocate with the
// thread-local memory instructions. Blocks are handed out first-fit by offset; the heap doubles
// when nothing fits. Its address range is reserved once and grows in place, so host addresses
// never move and a given-back block stays mapped: parallel workers may be inside any of it. The
// bookkeeping lives in vectors that keep their room, so that once warm neither call allocates:
// while parallel workers share the heap, their lock is held only for a short scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/system/reserved_memory.h"

namespace kve {

class ThreadLocalHeap {
 public:
  static constexpr std::uint32_t kInitialSize = 32768;

  struct Range {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool operator==(const Range&) const = default;
  };

  ThreadLocalHeap();

  // The offset of a new block of n bytes (n may be 0). Grows the buffer when no free range fits.
  // Returns 0xFFFFFFFF when the buffer would have to grow past 4 GiB or the system refuses.
  std::uint32_t Allocate(std::uint32_t n);
  // As Allocate, but 0xFFFFFFFF instead of growing.
  std::uint32_t AllocateWithoutGrowing(std::uint32_t n);
  // Frees the block that starts exactly at the offset; false when no block starts there.
  bool Free(std::uint32_t offset);

  // Takes the block that starts exactly at the offset out of the used blocks without freeing its
  // bytes; false when no block starts there. Put it back with either call below.
  bool TakeOut(std::uint32_t offset, Range& block);
  // A block taken out becomes used again (the newest), or free.
  void PutBackUsed(Range block) { used_.push_back(block); }
  void PutBackFree(Range block);

  // The size may be read on any thread while another allocates.
  std::uint32_t size() const { return size_.load(std::memory_order_acquire); }
  std::uint8_t* data() { return memory_.data(); }
  // Free ranges in ascending offset order, never touching, and used blocks oldest first (for
  // tests and checks).
  const std::vector<Range>& free_ranges() const { return free_; }
  const std::vector<Range>& used_blocks() const { return used_; }

 private:
  // Adds a range to the free ranges, joining it with the ones it touches.
  void InsertFree(Range range);

  platform::ReservedMemory memory_;
  // Read by every worker's memory checks: kept off the line that the bookkeeping writes.
  alignas(64) std::atomic<std::uint32_t> size_ = 0;
  alignas(64) std::vector<Range> free_;
  std::vector<Range> used_;
};

}  // namespace kve
