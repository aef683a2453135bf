/*
 * Shows one of several stored screen pictures, picked by the effect level, and keeps redraws small
 * by working out in advance where each pair of pictures differs. SetFrames looks the bitmaps up
 * and fills the table of difference rectangles, Notify remembers the frame last composed, and
 * Invalidate uses that frame and the current level to pick the rectangles to redraw. A change of
 * display state or of the enabled flag forgets the last frame, so the next Invalidate goes to the
 * base class instead. Syncing to the screen size empties the table, and nothing is drawn until
 * SetFrames succeeds again.
 */
#include "display/backgrounds/dsp_obj_back_d.h"

#include <cstring>

#include "display/manager/dsp_obj_mngr.h"
#include "graphics/compose.h"

namespace kve {

namespace {

constexpr std::uint32_t kCellColumns = 32;
constexpr std::uint32_t kCellRows = 24;

// Whether the cell's pixels differ: 16-bit values, the colour bytes of 24-bit pixels, or whole
// 32-bit pixels.
bool CellDiffers(const ImageDescriptor& a, const ImageDescriptor& b, std::uint32_t x0,
                 std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint8_t* pa = a.Row(y);
    const std::uint8_t* pb = b.Row(y);
    if (a.format == kPixel555) {
      if (std::memcmp(pa + x0 * 2, pb + x0 * 2, (x1 - x0) * 2) != 0) return true;
      continue;
    }
    if (a.format == kPixel32) {
      if (std::memcmp(pa + x0 * 4, pb + x0 * 4, (x1 - x0) * 4) != 0) return true;
      continue;
    }
    // Pixels of this format sit four bytes apart, but only three are compared, so a difference in
    // the fourth byte alone does not count.
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (std::memcmp(pa + x * 4, pb + x * 4, 3) != 0) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<PixelRect> CDspObjBackD::FindDifferenceRects(const ImageDescriptor& a,
                                                         const ImageDescriptor& b) {
  std::vector<PixelRect> rects;
  if (a.format != b.format || a.width != b.width || a.height != b.height) return rects;
  if (a.format != kPixel555 && a.format != kPixel24 && a.format != kPixel32) return rects;
  // The division rounds down: 1366 by 768 gives cells of 42 by 32 pixels.
  const std::uint32_t cell_w = a.width / kCellColumns, cell_h = a.height / kCellRows;
  if (cell_w == 0 || cell_h == 0) {
    // Too small to cut into cells: the whole picture is one cell.
    if (CellDiffers(a, b, 0, 0, a.width, a.height))
      rects.push_back(
          {0, 0, static_cast<std::int32_t>(a.width) - 1, static_cast<std::int32_t>(a.height) - 1});
    return rects;
  }
  // The last column and the last row reach the edge, so no strip is left unchecked.
  auto cell_end = [](std::uint32_t index, std::uint32_t size, std::uint32_t count,
                     std::uint32_t total) {
    // With a width of 1366 the last column starts at 31 * 42 = 1302 and ends at 1366, so it is 64
    // pixels wide instead of 42.
    return index + 1 == count ? total : (index + 1) * size;
  };
  for (std::uint32_t row = 0; row < kCellRows; ++row) {
    const std::uint32_t y0 = row * cell_h, y1 = cell_end(row, cell_h, kCellRows, a.height);
    std::int32_t run_start = -1;
    // One step past the last column counts as equal, which closes a run that reaches the right
    // edge.
    for (std::uint32_t column = 0; column <= kCellColumns; ++column) {
      const bool differs =
          column < kCellColumns && CellDiffers(a, b, column * cell_w, y0,
                                               cell_end(column, cell_w, kCellColumns, a.width), y1);
      if (differs && run_start < 0) run_start = static_cast<std::int32_t>(column);
      if (!differs && run_start >= 0) {
        // Right and bottom are inclusive, hence the - 1. With cells 25 wide and columns 3 to 5
        // differing, the run closes at column 6 and covers pixels 75 to 149.
        rects.push_back(
            {run_start * static_cast<std::int32_t>(cell_w), static_cast<std::int32_t>(y0),
             static_cast<std::int32_t>(cell_end(column - 1, cell_w, kCellColumns, a.width)) - 1,
             static_cast<std::int32_t>(y1) - 1});
        run_start = -1;
      }
    }
  }
  return rects;
}

void CDspObjBackD::ClearFrames() {
  for (Frame& frame : frames_) frame = Frame{};
  count_ = 0;
}

std::uint32_t CDspObjBackD::SetFrames(std::uint32_t count, const std::int32_t* bitmaps) {
  if (count < 2 || count > kMaxBackgroundFrames) return kFramesCountRefused;
  // The old table goes before the new bitmaps are looked up, so a failure below cannot leave a mix
  // of old and new frames.
  ClearFrames();
  std::array<ImageDescriptor, kMaxBackgroundFrames> pictures;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!FindScreenBitmap(bitmaps[i], &pictures[i], &frames_[i].stamp)) {
      ClearFrames();
      return kFramesBitmapRefused;
    }
    frames_[i].bitmap = bitmaps[i];
  }
  // A frame paired with itself gets an empty list, so invalidating an unchanged frame redraws
  // nothing. The cost grows with the square of the count: 32 frames mean 1024 comparisons.
  for (std::uint32_t i = 0; i < count; ++i)
    for (std::uint32_t j = 0; j < count; ++j)
      frames_[i].differences[j] = FindDifferenceRects(pictures[i], pictures[j]);
  count_ = count;
  return 0;
}

void CDspObjBackD::SetDisplayState(std::uint32_t state) {
  // Reset before the base class runs, so that an Invalidate made during its work would already
  // take the whole-screen path.
  last_drawn_ = -1;
  CDspObjBack::SetDisplayState(state);
}

void CDspObjBackD::SetEnabled(std::uint32_t enabled) {
  last_drawn_ = -1;
  CDspObjBack::SetEnabled(enabled);
}

void CDspObjBackD::Invalidate() {
  const std::uint32_t frame = GetEffectLevel();
  // This guards the index into frames_ below. A level between count_ and the array's end passes,
  // but its lists are empty.
  if (frame >= kMaxBackgroundFrames) return;
  if (last_drawn_ < 0 || static_cast<std::uint32_t>(last_drawn_) >= count_) {
    CDspObjBack::Invalidate();
    return;
  }
  if (GetManager() == nullptr) return;
  for (PixelRect rect : frames_[frame].differences[static_cast<std::uint32_t>(last_drawn_)])
    GetManager()->InvalidateRect(GetSortKey(), rect);
}

void CDspObjBackD::Notify(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  // The level is stored unchecked; Invalidate tests it against count_ before using it as an index.
  if (code == kNotifyComposed) last_drawn_ = static_cast<std::int32_t>(GetEffectLevel());
  CDspObjBack::Notify(code, a, b);
}

std::uint32_t CDspObjBackD::SyncToScreenSize() {
  ClearFrames();
  return CDspObjBack::SyncToScreenSize();
}

bool CDspObjBackD::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  const std::uint32_t frame = GetEffectLevel();
  ImageDescriptor picture;
  // The test against count_ must come first, as it also keeps the index inside frames_.
  if (frame >= count_ || !FindCurrentBitmap(frames_[frame].bitmap, frames_[frame].stamp, &picture))
    return false;
  ClearUncovered(view, local);
  ComposePicture(view, local, picture, kComposeCopy, 0);
  return true;
}

}  // namespace kve
