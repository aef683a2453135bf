// The most-recently-used order of a glyph cache of fixed capacity: each slot holds the glyph of
// one character code. A lookup walks the slots in use from the most recently used; a hit moves
// to the front. A miss takes the next slot never used while any is left, else the least recently
// used one, and puts it in front for the new code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kve::fonts {

class RecentSlots {
 public:
  explicit RecentSlots(std::size_t capacity = 0);

  struct Lookup {
    std::size_t slot;
    bool hit;  // false: the slot now belongs to the code and must be filled
  };
  // Needs a capacity of at least 1.
  Lookup Find(std::uint32_t code);
  std::size_t capacity() const { return codes_.size(); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  void MoveToFront(std::size_t slot);

  std::vector<std::uint32_t> codes_;
  std::vector<std::size_t> previous_;
  std::vector<std::size_t> next_;
  std::size_t head_ = kNone;
  std::size_t tail_ = kNone;
  std::size_t used_ = 0;
};

}  // namespace kve::fonts
