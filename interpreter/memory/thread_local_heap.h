// ThreadLocalHeap: the growable memory of one VM thread that scripts allocate with the
// thread-local memory instructions. Blocks are handed out first-fit by offset; the buffer doubles
// when nothing fits, so offsets stay valid while host addresses may move.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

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
  // Returns 0xFFFFFFFF when the buffer would have to grow past 4 GiB, or while it is fixed.
  std::uint32_t Allocate(std::uint32_t n);
  // While fixed the buffer keeps its size, so host addresses stay where they are.
  void SetFixed(bool fixed) { fixed_ = fixed; }
  // Frees the block that starts exactly at the offset; false when no block starts there.
  bool Free(std::uint32_t offset);

  std::uint32_t size() const { return static_cast<std::uint32_t>(buffer_.size()); }
  std::uint8_t* data() { return buffer_.data(); }
  // Free ranges in ascending offset order, and used blocks newest first (for tests and checks).
  const std::list<Range>& free_ranges() const { return free_; }
  const std::list<Range>& used_blocks() const { return used_; }

 private:
  void InsertFree(Range range);
  void MergeFree();

  std::vector<std::uint8_t> buffer_;
  std::list<Range> free_;
  std::list<Range> used_;
  bool fixed_ = false;
};

}  // namespace kve
