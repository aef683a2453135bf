// DirtyRectList: the changed parts of a scene since its last composition, as a bounded list of
// screen rectangles, each with the sort key it was reported at, and the request to draw the whole
// screen instead. Reported rectangles are merged and cut so that the list covers what was
// reported, no two rectangles overlap (no pixel is drawn twice) and side-by-side or nearly
// filling pairs become one rectangle. A list that would grow past its maximum turns into the
// whole-screen request.
#pragma once

#include <cstdint>
#include <list>

#include "graphics/image_descriptor.h"

namespace kve {

struct DirtyRect {
  PixelRect rect;
  std::uint32_t key;
};

class DirtyRectList {
 public:
  explicit DirtyRectList(std::uint32_t maximum) : maximum_(maximum) {}

  // Reports a changed rectangle at a sort key. The rectangle is clipped to the bounds in place;
  // nothing is added when nothing is left of it or when the whole screen is requested already.
  void Add(std::uint32_t key, PixelRect& rect, const PixelRect& bounds);
  // Empties the list and withdraws the whole-screen request.
  void Clear();
  void RequestWholeScreen() { whole_screen_ = true; }
  bool IsWholeScreenRequested() const { return whole_screen_; }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(rects_.size()); }
  std::uint32_t Maximum() const { return maximum_; }
  // The rectangles, newest first.
  const std::list<DirtyRect>& Rects() const { return rects_; }

 private:
  void Merge(std::uint32_t key, PixelRect rect, const PixelRect& bounds);

  std::uint32_t maximum_;
  bool whole_screen_ = false;
  std::list<DirtyRect> rects_;
};

}  // namespace kve
