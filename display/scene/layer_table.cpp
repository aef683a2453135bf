/*
 * Merges the objects' depth keys into a linked list inside one vector: entries stay where they
 * were appended and only the links, which are indices, carry the order.
 */
#include "display/scene/layer_table.h"

#include "display/objects/dsp_obj.h"

namespace kve {

void LayerTable::Rebuild(const std::vector<CDspObj*>& objects) {
  entries_.clear();
  head_ = kEnd;
  std::uint32_t total = 0;
  for (const CDspObj* object : objects) total += object->CopyDepthKeys(nullptr);
  entries_.reserve(total);
  std::vector<std::uint32_t> keys;
  for (const CDspObj* object : objects) {
    keys.resize(object->CopyDepthKeys(nullptr));
    object->CopyDepthKeys(keys.data());
    // Going on from the last insertion needs each object's keys in ascending order. Keys 2 and 7
    // entering a chain of 2, 5 give 2, 2, 5, 7, the earlier 2 first.
    std::uint32_t after = kEnd;  // the entry to insert behind; kEnd: before the head
    for (std::uint32_t position = 0; position < keys.size(); ++position) {
      const std::uint32_t key = keys[position];
      std::uint32_t previous = after;
      std::uint32_t at = after == kEnd ? head_ : entries_[after].next;
      while (at != kEnd && entries_[at].key <= key) {
        previous = at;
        at = entries_[at].next;
      }
      const auto index = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({key, position, object, at});
      if (previous == kEnd) {
        head_ = index;
      } else {
        entries_[previous].next = index;
      }
      after = index;
    }
  }
}

}  // namespace kve
