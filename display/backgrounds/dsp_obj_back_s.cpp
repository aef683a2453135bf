/*
 * Shows a screen-sized window onto four pictures laid edge to edge. PlaceTiles fixes where each
 * picture lies on the plane, and SetScroll keeps the window inside it. DrawBackground cuts the
 * requested area into at most one piece per tile and needs all four pictures, even when the window
 * touches only one.
 */
#include "display/backgrounds/dsp_obj_back_s.h"

#include "graphics/compose.h"

namespace kve {

CDspObjBackS::CDspObjBackS() : CDspObjBack(kBackgroundScroll) { PlaceTiles(); }

void CDspObjBackS::PlaceTiles() {
  const ImageDescriptor screen = GetScreenDescriptor();
  const auto w = static_cast<std::int32_t>(screen.width);
  const auto h = static_cast<std::int32_t>(screen.height);
  // Edges are inclusive: on a 640 x 480 screen the top-right tile spans columns 640 to 1279 and
  // rows 0 to 479.
  tiles_ = {PixelRect{0, 0, w - 1, h - 1}, PixelRect{w, 0, 2 * w - 1, h - 1},
            PixelRect{0, h, w - 1, 2 * h - 1}, PixelRect{w, h, 2 * w - 1, 2 * h - 1}};
}

bool CDspObjBackS::SetTiles(const std::array<std::int32_t, 4>& bitmaps) {
  std::array<std::uint32_t, 4> stamps = {};
  ImageDescriptor image;
  for (std::size_t i = 0; i < bitmaps.size(); ++i)
    if (!FindScreenBitmap(bitmaps[i], &image, &stamps[i])) return false;
  bitmaps_ = bitmaps;
  stamps_ = stamps;
  return true;
}

bool CDspObjBackS::SetScroll(std::int32_t x, std::int32_t y) {
  const ImageDescriptor screen = GetScreenDescriptor();
  // The upper bounds are inclusive: at x = width the window lies wholly on the right-hand pair of
  // tiles.
  if (x < 0 || y < 0 || x > static_cast<std::int32_t>(screen.width) ||
      y > static_cast<std::int32_t>(screen.height))
    return false;
  scroll_ = {x, y};
  return true;
}

void CDspObjBackS::MoveTo(std::int32_t x, std::int32_t y) { SetScroll(x, y); }

std::uint32_t CDspObjBackS::SyncToScreenSize() {
  const std::uint32_t changed = CDspObjBack::SyncToScreenSize();
  PlaceTiles();
  return changed;
}

bool CDspObjBackS::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  std::array<ImageDescriptor, 4> pictures;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (!FindCurrentBitmap(bitmaps_[i], stamps_[i], &pictures[i])) return false;
  ClearUncovered(view, local);
  const PixelRect screen = GetLocalRect();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const PixelRect& tile = tiles_[i];
    PixelRect part = local;
    // Turns the area into the tile's own coordinates. With a width of 640 and a scroll x of 100,
    // columns 0 to 639 become 100 to 739 in the left tile, cut to 100 to 639 and drawn at 0; in
    // the right tile they become -540 to 99, cut to 0 to 99 and drawn at 540.
    OffsetPixelRect(&part, scroll_.x - tile.left, scroll_.y - tile.top);
    if (IntersectPixelRect(&part, screen) == 0) continue;
    ImageDescriptor piece = pictures[i];
    if (ClipDescriptorToRect(&piece, part) == 0) continue;
    ComposeAt(view, part.left + tile.left - scroll_.x - local.left,
              part.top + tile.top - scroll_.y - local.top, piece, kComposeCopy, 0);
  }
  return true;
}

}  // namespace kve
