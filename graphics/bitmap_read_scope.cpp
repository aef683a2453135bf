#include "graphics/bitmap_read_scope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

struct ReadHolds {
  int depth = 0;
  // The held slots by number, ascending.
  std::vector<std::pair<std::int32_t, BitmapSlot*>> slots;
};

thread_local ReadHolds holds;

}  // namespace

BitmapReadScope::BitmapReadScope() { ++holds.depth; }

BitmapReadScope::~BitmapReadScope() {
  if (--holds.depth != 0) return;
  for (auto& held : holds.slots) held.second->lock.Unlock();
  holds.slots.clear();
}

ReadHoldsSetAside::ReadHoldsSetAside() {
  for (auto& held : holds.slots) held.second->lock.Unlock();
}

ReadHoldsSetAside::~ReadHoldsSetAside() {
  for (auto& held : holds.slots) held.second->lock.Lock();
}

void HoldForReading(BitmapSlot& slot, std::int32_t number) {
  if (holds.depth == 0 || slot.movie_link == 0xFFFFFFFF) return;
  auto& slots = holds.slots;
  const auto at = std::lower_bound(slots.begin(), slots.end(), number,
                                   [](const auto& held, std::int32_t n) { return held.first < n; });
  if (at != slots.end() && at->first == number) return;
  if (slots.empty()) {
    slot.lock.Lock();
  } else if (!slot.lock.TryLock()) {
    // Waiting while holding others could close a cycle with another reader.
    for (auto& held : slots) held.second->lock.Unlock();
    slots.insert(at, {number, &slot});
    for (auto& held : slots) held.second->lock.Lock();
    return;
  }
  slots.insert(at, {number, &slot});
}

void ReleaseReadHold(BitmapSlot& slot) {
  auto& slots = holds.slots;
  const auto at = std::find_if(slots.begin(), slots.end(),
                               [&](const auto& held) { return held.second == &slot; });
  if (at == slots.end()) return;
  slot.lock.Unlock();
  slots.erase(at);
}

}  // namespace kve
