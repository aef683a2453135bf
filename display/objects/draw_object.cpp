/*
 * Cuts the object's rectangle to the band or target, then to the clip, and renders what remains.
 */
#include "display/objects/draw_object.h"

#include "display/objects/dsp_obj.h"
#include "graphics/bitmap_read_scope.h"

namespace kve {

std::uint32_t DrawObjectInto(const CDspObj& object, const PlacedView& target, const PixelRect& clip,
                             std::uint32_t depth_key, const PlacedView* band) {
  if (!object.IsDrawable()) return 1;
  const PlacedView& into = band != nullptr ? *band : target;
  PixelRect rect = object.GetScreenRect(band != nullptr ? &band->rect : nullptr);
  if (IntersectPixelRect(&rect, into.rect) == 0) return 0;
  // Tested before the clip cut, after which it would always hold.
  const std::uint32_t inside = IsRectInside(rect, clip) ? 1 : 0;
  if (IntersectPixelRect(&rect, clip) == 0) return 0;

  ImageDescriptor view = into.descriptor;
  PixelRect in_view = rect;
  // From screen to view coordinates: column 110 in a view starting at 100 becomes 10.
  OffsetPixelRect(&in_view, -into.rect.left, -into.rect.top);
  if (ClipDescriptorToRect(&view, in_view) == 0) return 0;
  const BitmapReadScope reading;
  object.Render(view, object.ScreenRectToLocal(rect), depth_key);
  return inside;
}

}  // namespace kve
