// LayerTable: the keys under which the multi-depth objects of a scene (objects drawn once per
// depth, between the other objects) are drawn, merged into one chain in ascending key order. Each
// object's keys go in in the order the object lists them: the search starts at the head for an
// object's first key and goes on from the last insertion for its further keys, and a key goes
// after the keys equal to it.
#pragma once

#include <cstdint>
#include <vector>

namespace kve {

class CDspObj;

class LayerTable {
 public:
  // Builds the chain afresh from the objects' depth keys, objects in the order given.
  void Rebuild(const std::vector<CDspObj*>& objects);
  bool IsEmpty() const { return head_ == kEnd; }

  // Calls visit(object, key, index of the key in the object's list) for each entry from the head
  // with low <= key < end (end excluded unless it is 0xFFFFFFFF, which takes every key from low
  // up) and key <= limit, and stops at the first key past both bounds.
  template <typename Visit>
  void ForEachBetween(std::uint32_t low, std::uint32_t end, std::uint32_t limit,
                      Visit&& visit) const {
    for (std::uint32_t i = head_; i != kEnd; i = entries_[i].next) {
      const Entry& entry = entries_[i];
      if (entry.key > limit || (entry.key >= end && end != 0xFFFFFFFF)) return;
      if (entry.key >= low) visit(*entry.object, entry.key, entry.index);
    }
  }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
  struct Entry {
    std::uint32_t key;
    std::uint32_t index;
    const CDspObj* object;
    std::uint32_t next;
  };
  std::vector<Entry> entries_;
  std::uint32_t head_ = kEnd;
};

}  // namespace kve
