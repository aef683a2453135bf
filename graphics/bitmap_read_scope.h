// Reading bitmaps that movies play into. A movie thread copies each frame into its bitmap
// holding the slot's lock; while a BitmapReadScope lives on a thread, every bitmap with a movie
// linked whose descriptor that thread looks up from the graphics manager stays locked until the
// scope ends, so a reader sees whole frames and never pixels being written. Other bitmaps are not
// locked, so that threads drawing parts of one frame do not wait for each other over them. Scopes
// nest; the outermost one releases. Only readers hold more than one slot lock at once: a scope
// that would wait for a further slot lets go of all it holds and takes them again in number
// order, so readers never wait for each other in a cycle, and writers never wait while holding a
// slot.
#pragma once

#include <cstdint>

namespace kve {

struct BitmapSlot;

namespace read_scope_detail {
// The calling thread's depth of scopes, and whether they hold a slot. Read inline: every script
// row of the image groups opens a scope, most of them holding nothing.
extern constinit thread_local int depth;
extern constinit thread_local bool holding;
// Lets go of every slot the thread's scopes hold.
void ReleaseHolds();
}  // namespace read_scope_detail

class BitmapReadScope {
 public:
  BitmapReadScope() { ++read_scope_detail::depth; }
  ~BitmapReadScope() {
    if (--read_scope_detail::depth == 0 && read_scope_detail::holding)
      read_scope_detail::ReleaseHolds();
  }
  BitmapReadScope(const BitmapReadScope&) = delete;
  BitmapReadScope& operator=(const BitmapReadScope&) = delete;
};

// While it lives, the calling thread's scopes hold no slot; when it ends they take theirs again,
// in number order. A thread that waits for a movie's threads sets its holds aside for the wait,
// so that neither the movie thread nor a reader waiting for one of those slots is kept waiting
// for it. Nothing is looked up on the thread meanwhile.
class ReadHoldsSetAside {
 public:
  ReadHoldsSetAside();
  ~ReadHoldsSetAside();
  ReadHoldsSetAside(const ReadHoldsSetAside&) = delete;
  ReadHoldsSetAside& operator=(const ReadHoldsSetAside&) = delete;
};

// For the graphics manager: the slot (of that number) is being looked up on this thread; inside
// a scope, with a movie linked, it is locked until the scope ends.
void HoldForReading(BitmapSlot& slot, std::int32_t number);
// For the graphics manager: the slot's pixels are going; a scope holding it lets go at once, so
// that a movie thread stopping on its account is not kept waiting.
void ReleaseReadHold(BitmapSlot& slot);

}  // namespace kve
