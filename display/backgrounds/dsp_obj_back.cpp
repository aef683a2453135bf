/*
 * Holds what the kinds of background share: following the screen's size, looking up bitmaps and
 * placing a picture in the band being drawn. Render hands the band to the kind's DrawBackground
 * and blackens the view when that returns false. Kinds keep a bitmap's number with its stamp when
 * it is set and look both up again when drawing, so a bitmap that has changed in between is not
 * drawn by mistake.
 */
#include "display/backgrounds/dsp_obj_back.h"

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/bitmap_lookup.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"

namespace kve {

CDspObjBack::CDspObjBack(std::uint32_t kind) : CDspObj(kObjectBackground, 0, 1), kind_(kind) {
  // Not through the virtual slot: a kind's own fields do not exist yet.
  CDspObjBack::SyncToScreenSize();
  CDspObj::SetDisplayState(1);
}

void CDspObjBack::Invalidate() {
  if (enabled_ != 0 && GetManager() != nullptr) GetManager()->InvalidateAll();
}

void CDspObjBack::Render(const ImageDescriptor& view, const PixelRect& local, std::uint32_t) const {
  if (enabled_ == 0 || !DrawBackground(view, local)) ClearRect(view, nullptr);
}

PixelRect CDspObjBack::GetScreenRect(const PixelRect* band) const {
  return band != nullptr ? *band : GetLocalRect();
}

// Does nothing, since a background stays at the screen's origin.
void CDspObjBack::MoveTo(std::int32_t, std::int32_t) {}

// Changes the flag without requesting a redraw. After a switch to 0 Invalidate does nothing
// either, so the redraw has to come from elsewhere.
void CDspObjBack::SetEnabled(std::uint32_t enabled) { enabled_ = enabled; }

std::uint32_t CDspObjBack::SyncToScreenSize() {
  const ImageDescriptor screen = GetScreenDescriptor();
  const ImageDescriptor& view = GetPixelView();
  if (view.width == screen.width && view.height == screen.height && view.format == screen.format)
    return 0;
  SetSize(screen.width, screen.height);
  return 1;
}

bool CDspObjBack::IsSameFormat(const ImageDescriptor& image) const {
  const ImageDescriptor screen = GetScreenDescriptor();
  return image.width == screen.width && image.height == screen.height &&
         image.format == screen.format;
}

// The base has no picture, so a kind that does not override this is drawn black.
bool CDspObjBack::DrawBackground(const ImageDescriptor&, const PixelRect&) const { return false; }

bool CDspObjBack::FindScreenBitmap(std::int32_t bitmap, ImageDescriptor* image,
                                   std::uint32_t* stamp) const {
  DCGraphicMngr* table = GetBitmapTable();
  if (table == nullptr || table->GetBitmapDescriptor(image, bitmap) == 0) return false;
  // The descriptor may already be filled when this fails; the stamp is written only on success.
  if (!IsSameFormat(*image)) return false;
  *stamp = table->GetBitmapStamp(bitmap);
  return true;
}

bool CDspObjBack::FindCurrentBitmap(std::int32_t bitmap, std::uint32_t stamp,
                                    ImageDescriptor* image) {
  return kve::FindCurrentBitmap(bitmap, stamp, image);
}

bool CDspObjBack::FindAnyBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp) {
  return FindStampedBitmap(bitmap, image, stamp);
}

bool CDspObjBack::TakeAnyBitmap(std::int32_t bitmap, std::int32_t* kept, std::uint32_t* stamp) {
  ImageDescriptor image;
  if (!FindAnyBitmap(bitmap, &image, stamp)) return false;
  *kept = bitmap;
  return true;
}

void CDspObjBack::ClearUncovered(const ImageDescriptor& view, const PixelRect& local) const {
  // Clears the whole view, not just the strip beyond the screen, so it has to run before the
  // picture is drawn.
  if (!IsRectInside(local, GetLocalRect())) ClearRect(view, nullptr);
}

void CDspObjBack::ComposePicture(const ImageDescriptor& view, const PixelRect& local,
                                 const ImageDescriptor& picture, std::uint32_t op,
                                 std::uint32_t level) {
  // With local.left at 100 the picture is placed at x = -100, which brings its column 100 to the
  // view's left edge.
  ComposeAt(view, NegatedSum(local.left), NegatedSum(local.top), picture, op, level);
}

bool CDspObjBack::NarrowToScreen(const ImageDescriptor& view, const PixelRect& local,
                                 PixelRect* part, ImageDescriptor* view_part) const {
  *part = local;
  if (IntersectPixelRect(part, GetLocalRect()) == 0) return false;
  *view_part = view;
  PixelRect in_view = *part;
  // Screen coordinates become view coordinates: if local runs from -20 to 300, the part on the
  // screen is 0 to 300 and lies at 20 to 320 in the view.
  OffsetPixelRect(&in_view, NegatedSum(local.left), NegatedSum(local.top));
  return ClipDescriptorToRect(view_part, in_view) != 0;
}

}  // namespace kve
