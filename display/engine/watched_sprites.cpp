/*
 * Keeps a list of sprites a script watches, each with a number, a click target and the button
 * state last seen. RefreshWatchedSprites samples the input, and GetWatchedSpriteState reports that
 * sample until the next refresh. Entries hold raw sprite pointers, so the list has to be
 * registered with the manager as a deletion listener.
 */
#include "display/engine/watched_sprites.h"

#include <algorithm>

#include "display/engine/scene_objects.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "shell/virtual_buttons.h"

namespace kve {

WatchedSprites& GetWatchedSprites() {
  static WatchedSprites list;
  return list;
}

void ListenForWatchedSpriteDeletions() {
  // Needs a published manager; with none, nothing is registered. A manager made later needs
  // another call.
  if (DCDspObjMngr* manager = GetDspObjMngr()) manager->AddDeletionListener(&GetWatchedSprites());
}

void ClearWatchedHandles() { GetWatchedSprites().ClearWatchedHandles(); }

std::uint32_t WatchedSprites::WatchSprite(std::uint32_t handle) {
  DCDspObjMngr* manager = GetDspObjMngr();
  CDspObj* sprite = manager != nullptr ? manager->FindSprite(handle) : nullptr;
  if (sprite == nullptr) return 0;
  AddObjectClickTarget(ClickTargetHandle(sprite));
  // Numbers count up from 0 and are not reused on removal: after watching two sprites and
  // unwatching the first, the second is still 1. The sort key is the one the sprite has now.
  entries_.push_front(Entry{counter_++, handle, sprite, sprite->GetSortKey(), 0});
  return 1;
}

void WatchedSprites::Remove(std::list<Entry>::iterator entry) {
  RemoveObjectClickTarget(ClickTargetHandle(entry->sprite));
  entries_.erase(entry);
}

std::uint32_t WatchedSprites::UnwatchSprite(std::uint32_t handle) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [handle](const Entry& entry) { return entry.handle == handle; });
  if (it == entries_.end()) return 0;
  Remove(it);
  return 1;
}

// One sprite can be watched several times, and each UnwatchSprite removes just the newest entry
// for the handle.
void WatchedSprites::UnwatchAll(std::uint32_t handle) {
  while (UnwatchSprite(handle) != 0) {
  }
}

std::uint32_t WatchedSprites::GetWatchedSpriteState(std::uint32_t* state,
                                                    std::uint32_t target) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [target](const Entry& entry) { return entry.target == target; });
  if (it == entries_.end()) return 0;
  *state = it->pressed;
  return 1;
}

std::uint32_t WatchedSprites::HitTestWatchedSprites() const {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Environment().PointerPosition(x, y);
  for (const Entry& entry : entries_) {
    const PixelRect r = entry.sprite->GetScreenRect(nullptr);
    // Tests the rectangle only, edges included. Where sprites overlap, the one watched last wins,
    // whatever their sort keys, because new entries go to the front.
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return entry.target;
  }
  // A separate value is needed because 0 is a valid target number.
  return kNoWatchedSprite;
}

void WatchedSprites::RefreshWatchedSprites() {
  // pressed keeps the masked bit itself, so test it for nonzero and not for 1.
  for (Entry& entry : entries_) entry.pressed = PollClickInput(entry.priority) & kActionMouseLeft;
}

void WatchedSprites::ClearWatchedHandles() {
  while (!entries_.empty()) Remove(entries_.begin());
  // Numbering restarts at 0, so numbers a script kept from before the clear may come to name other
  // sprites.
  counter_ = 0;
}

void WatchedSprites::OnDeletingObject(CDspObj& object) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before Remove, which erases the node and invalidates its iterator. The loop goes on
    // after a match to catch repeated entries.
    const auto next = std::next(it);
    if (it->sprite == &object) Remove(it);
    it = next;
  }
}

}  // namespace kve
