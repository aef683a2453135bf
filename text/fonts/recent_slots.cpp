/*
 * Keeps cache slots in a doubly linked list held in index arrays, with the most recently used at
 * head_. Find searches it, claims a slot on a miss and leaves the result in front.
 */
#include "text/fonts/recent_slots.h"

namespace kve::fonts {

RecentSlots::RecentSlots(std::size_t capacity)
    : codes_(capacity), previous_(capacity, kNone), next_(capacity, kNone) {}

RecentSlots::Lookup RecentSlots::Find(std::uint32_t code) {
  for (std::size_t slot = head_; slot != kNone; slot = next_[slot]) {
    if (codes_[slot] == code) {
      MoveToFront(slot);
      return {slot, true};
    }
  }
  // With capacity 2, codes 5, 6 and 7 in turn get slots 0, 1 and 0 again, as 5 was used longest
  // ago.
  std::size_t slot = tail_;
  if (used_ < codes_.size()) {
    slot = used_++;
    // A new slot joins the list at the back, so MoveToFront can unlink it like any other.
    previous_[slot] = tail_;
    next_[slot] = kNone;
    if (tail_ != kNone) next_[tail_] = slot;
    tail_ = slot;
    if (head_ == kNone) head_ = slot;
  }
  codes_[slot] = code;
  MoveToFront(slot);
  return {slot, false};
}

void RecentSlots::MoveToFront(std::size_t slot) {
  // Past this test the slot has a predecessor, so previous_[slot] is a valid index.
  if (slot == head_) return;
  next_[previous_[slot]] = next_[slot];
  if (next_[slot] != kNone) {
    previous_[next_[slot]] = previous_[slot];
  } else {
    tail_ = previous_[slot];
  }
  previous_[slot] = kNone;
  next_[slot] = head_;
  previous_[head_] = slot;
  head_ = slot;
}

}  // namespace kve::fonts
