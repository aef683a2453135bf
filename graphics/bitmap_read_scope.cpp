/*
 * Keeps, per thread, the list of bitmap slots its read scopes have locked. HoldForReading adds a
 * slot, ReleaseReadHold drops a single one and ReleaseHolds drops them all; ReadHoldsSetAside
 * unlocks them for a while but leaves the list in place. The list stays sorted by slot number
 * because that is the order in which locks are retaken.
 */
#include "graphics/bitmap_read_scope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

// The held slots by number, ascending.
thread_local std::vector<std::pair<std::int32_t, BitmapSlot*>> held_slots;

}  // namespace

namespace read_scope_detail {

constinit thread_local int depth = 0;
constinit thread_local bool holding = false;

void ReleaseHolds() {
  for (auto& held : held_slots) held.second->lock.Unlock();
  held_slots.clear();
  holding = false;
}

}  // namespace read_scope_detail

ReadHoldsSetAside::ReadHoldsSetAside() {
  // The list and the holding flag stay untouched, which is how the destructor knows what to lock
  // again.
  for (auto& held : held_slots) held.second->lock.Unlock();
}

ReadHoldsSetAside::~ReadHoldsSetAside() {
  for (auto& held : held_slots) held.second->lock.Lock();
}

void HoldForReading(BitmapSlot& slot, std::int32_t number) {
  if (read_scope_detail::depth == 0 || slot.movie_link == 0xFFFFFFFF) return;
  // The slot is held already or will be in a moment.
  read_scope_detail::holding = true;
  auto& slots = held_slots;
  const auto at = std::lower_bound(slots.begin(), slots.end(), number,
                                   [](const auto& held, std::int32_t n) { return held.first < n; });
  if (at != slots.end() && at->first == number) return;
  if (slots.empty()) {
    slot.lock.Lock();
  } else if (!slot.lock.TryLock()) {
    // Waiting while holding others could close a cycle with another reader.
    for (auto& held : slots) held.second->lock.Unlock();
    // Inserted before relocking, so that the new slot is taken at its place in the number order.
    slots.insert(at, {number, &slot});
    for (auto& held : slots) held.second->lock.Lock();
    return;
  }
  slots.insert(at, {number, &slot});
}

void ReleaseReadHold(BitmapSlot& slot) {
  auto& slots = held_slots;
  const auto at = std::find_if(slots.begin(), slots.end(),
                               [&](const auto& held) { return held.second == &slot; });
  if (at == slots.end()) return;
  slot.lock.Unlock();
  slots.erase(at);
  read_scope_detail::holding = !slots.empty();
}

}  // namespace kve
