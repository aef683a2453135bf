// The watched sprites: a list of sprites, each a click target while listed, whose left-button
// state is refreshed every frame and which scripts hit-test as a set. Each entry gets the value of
// a counter that only a full clear sets back to 0; new entries go to the head, and a sprite may be
// listed more than once. The list hears of every deletion, so no entry outlives its sprite. Main
// thread only.
#pragma once

#include <cstdint>
#include <list>

#include "display/manager/deletion_listener.h"

namespace kve {

inline constexpr std::uint32_t kNoWatchedSprite = 0xFFFFFFFF;

class WatchedSprites : public DisplayObjectDeletionListener {
 public:
  // 1, with a new entry at the head; 0 when the handle names no live sprite.
  std::uint32_t WatchSprite(std::uint32_t handle);
  // Removes the first entry (from the head) of the handle: 1; 0 when there is none.
  std::uint32_t UnwatchSprite(std::uint32_t handle);
  // Removes every entry of the handle.
  void UnwatchAll(std::uint32_t handle);
  // 1 with the entry's pressed state; 0 when no entry has the number.
  std::uint32_t GetWatchedSpriteState(std::uint32_t* state, std::uint32_t target) const;
  // The number of the first entry (from the head) whose sprite's screen rectangle holds the
  // pointer (as the click targets read it), edges included; kNoWatchedSprite when none does.
  std::uint32_t HitTestWatchedSprites() const;
  // Once a frame: each entry's pressed state is the left-button bit of the click half of the
  // input, read at the priority its click target was registered with.
  void RefreshWatchedSprites();
  // Every entry unwatched, then the counter back to 0.
  void ClearWatchedHandles();

  void OnDeletingObject(CDspObj& object) override;

 private:
  struct Entry {
    std::uint32_t target;
    std::uint32_t handle;
    CDspObj* sprite;
    std::uint32_t priority;
    std::uint32_t pressed;
  };
  void Remove(std::list<Entry>::iterator entry);

  std::list<Entry> entries_;  // the front is the head
  std::uint32_t counter_ = 0;
};

// The one list, reached by the instructions, the main loop and the reset.
WatchedSprites& GetWatchedSprites();

// Start-up: the list hears of the published manager's deletions.
void ListenForWatchedSpriteDeletions();
// Shutdown and reset: the list emptied.
void ClearWatchedHandles();

}  // namespace kve
