// The window's eight parts: decorations with images of their own, placed in window pixels and
// drawn over the text layer.
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/compose.h"

namespace kve {

// Keeps the images, places and visibility of the window's parts and recomposes the surface where a
// part changes. The setters go through ChangePart, which handles both the area the part leaves and
// the one it takes. RedrawPart recomposes without a change and also invalidates the matching
// screen area.
PixelRect CDspObjWindow::PartRect(const Part& part) const {
  PixelRect rect;
  RectFromDescriptor(&rect, part.layer.image);
  OffsetPixelRect(&rect, part.x, part.y);
  return rect;
}

template <typename Change>
void CDspObjWindow::ChangePart(std::uint32_t index, Change change) {
  if (index >= kPartCount) return;
  Part& part = parts_[index];
  const bool was_drawn = IsPartDrawn(part);
  // Taken before the change, since afterwards the old place or image size is lost. A 32-pixel-wide
  // part moved from x 10 to 20 needs columns 10..41 as well as 20..51.
  const PixelRect before = PartRect(part);
  change(part);
  if (was_drawn) RecomposeRect(before);
  if (IsPartDrawn(part)) RecomposeRect(PartRect(part));
}

std::uint32_t CDspObjWindow::SetPartImage(std::uint32_t index, const ImageDescriptor& image) {
  if (index >= kPartCount || !CanComposeOntoScreen(image)) return kWindowImageUnusable;
  bool copied = false;
  ChangePart(index, [&](Part& part) {
    copied =
        AllocBufferLike(part.layer.image, part.layer.memory, image.width, image.height, &image);
    if (copied) {
      CopyConvertPixels(part.layer.image, image, 0);
    } else {
      // Without memory the part loses its image and counts as not drawn; ChangePart still
      // recomposes the area it covered.
      part.layer.image = {};
    }
  });
  return copied ? kWindowDone : kWindowImageUnusable;
}

void CDspObjWindow::SetPartPlacement(std::uint32_t index, std::int32_t x, std::int32_t y,
                                     std::uint32_t level) {
  ChangePart(index, [&](Part& part) {
    part.x = x;
    part.y = y;
    part.level = level;
  });
}

void CDspObjWindow::SetPartVisible(std::uint32_t index, std::uint32_t visible) {
  ChangePart(index, [&](Part& part) { part.visible = visible; });
}

void CDspObjWindow::HideAllParts() {
  // A part that was not drawn costs no recompose.
  for (std::uint32_t i = 0; i < kPartCount; ++i) SetPartVisible(i, 0);
}

void CDspObjWindow::RedrawPart(std::uint32_t index) {
  if (index >= kPartCount || !IsPartDrawn(parts_[index])) return;
  RecomposeRect(PartRect(parts_[index]));
  InvalidateScreenArea(ToScreen(PartRect(parts_[index])));
}

std::uint32_t CDspObjWindow::GetPartScreenRect(PixelRect* out, std::uint32_t index) const {
  if (index >= kPartCount || !IsPartDrawn(parts_[index])) return 0;
  *out = ToScreen(PartRect(parts_[index]));
  return 1;
}

}  // namespace kve
