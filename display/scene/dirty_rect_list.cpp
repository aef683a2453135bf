#include "display/scene/dirty_rect_list.h"

#include <algorithm>

namespace kve {
namespace {

std::uint32_t Area(const PixelRect& r) {
  return static_cast<std::uint32_t>(r.right - r.left + 1) *
         static_cast<std::uint32_t>(r.bottom - r.top + 1);
}

PixelRect Bounding(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool RowsWithin(const PixelRect& inner, const PixelRect& outer) {
  return outer.top <= inner.top && inner.bottom <= outer.bottom;
}

bool ColumnsWithin(const PixelRect& inner, const PixelRect& outer) {
  return outer.left <= inner.left && inner.right <= outer.right;
}

// Cuts `cut` down to its rows outside `other`, whose rows are staggered with its own.
void KeepRowsOutside(PixelRect& cut, const PixelRect& other) {
  if (cut.top < other.top) {
    cut.bottom = other.top - 1;
  } else {
    cut.top = other.bottom + 1;
  }
}

}  // namespace

void DirtyRectList::Add(std::uint32_t key, PixelRect& rect, const PixelRect& bounds) {
  if (whole_screen_) return;
  if (Count() >= maximum_) {
    whole_screen_ = true;
    return;
  }
  if (IntersectPixelRect(&rect, bounds) == 0) return;
  Merge(key, rect, bounds);
}

// One rectangle r at key k against the list, walked from the head: every step either ends the
// walk (r absorbed, merged into a bounding box or split and added anew) or trims r and the node so
// that they no longer overlap, and goes on. Whatever is added anew runs through Add again, so a
// list that fills up while splitting becomes the whole-screen request.
void DirtyRectList::Merge(std::uint32_t k, PixelRect r, const PixelRect& bounds) {
  if (rects_.empty()) {
    rects_.push_front({r, k});
    return;
  }
  for (auto it = rects_.begin(); it != rects_.end();) {
    PixelRect& p = it->rect;
    const std::uint32_t pk = it->key;
    const PixelRect b = Bounding(r, p);
    const std::uint32_t area_r = Area(r);
    const std::uint32_t area_p = Area(p);
    const std::uint32_t area_b = Area(b);

    if (!RectsOverlap(r, p)) {
      if (area_r + area_p == area_b) {
        // They share a whole edge: one rectangle.
        rects_.erase(it);
        PixelRect joined = b;
        Add(std::min(k, pk), joined, bounds);
        return;
      }
      ++it;
      continue;
    }
    if (IsRectInside(r, p)) return;
    const std::uint32_t larger = std::max(area_r, area_p);
    const std::uint32_t smaller = std::min(area_r, area_p);
    if (area_b <= larger + smaller / 2 || (r.top == p.top && r.bottom == p.bottom)) {
      rects_.erase(it);
      PixelRect joined = b;
      Add(std::min(k, pk), joined, bounds);
      return;
    }
    if (RowsWithin(r, p)) {
      // r takes p's columns within its rows; p keeps its rows outside r.
      r.left = b.left;
      r.right = b.right;
      if (p.top < r.top && r.bottom < p.bottom) {
        PixelRect below{p.left, r.bottom + 1, p.right, p.bottom};
        p.bottom = r.top - 1;
        // This may merge away nodes after p (never p itself, which lies above r): the next node
        // is read only afterwards.
        Add(pk, below, bounds);
      } else if (p.top == r.top) {
        p.top = r.bottom + 1;
      } else {
        p.bottom = r.top - 1;
      }
      k = std::min(k, pk);
      ++it;
      continue;
    }
    if (RowsWithin(p, r)) {
      const PixelRect old_p = p;
      rects_.erase(it);
      PixelRect middle{b.left, old_p.top, b.right, old_p.bottom};
      Add(std::min(k, pk), middle, bounds);
      if (r.top < old_p.top) {
        PixelRect above{r.left, r.top, r.right, old_p.top - 1};
        Add(k, above, bounds);
      }
      if (r.bottom > old_p.bottom) {
        PixelRect below{r.left, old_p.bottom + 1, r.right, r.bottom};
        Add(k, below, bounds);
      }
      return;
    }
    // The row spans are staggered. When one's columns lie within the other's, it keeps only
    // its rows outside the other.
    const bool r_narrower = ColumnsWithin(r, p);
    if (r_narrower || ColumnsWithin(p, r)) {
      if (r_narrower) {
        KeepRowsOutside(r, p);
      } else {
        KeepRowsOutside(p, r);
      }
      k = std::min(k, pk);
      ++it;
      continue;
    }
    const bool r_above = r.top < p.top;
    PixelRect shared{b.left, std::max(r.top, p.top), b.right, std::min(r.bottom, p.bottom)};
    if (r_above) {
      r.bottom = p.top - 1;
      p.top = shared.bottom + 1;
    } else {
      r.top = p.bottom + 1;
      p.bottom = shared.top - 1;
    }
    Add(k, r, bounds);
    Add(std::min(k, pk), shared, bounds);
    return;
  }
  // Splitting on the way may have filled the list.
  if (whole_screen_ || Count() >= maximum_) {
    whole_screen_ = true;
    return;
  }
  rects_.push_front({r, k});
}

void DirtyRectList::Clear() {
  rects_.clear();
  whole_screen_ = false;
}

}  // namespace kve
