#include "display/backgrounds/dsp_obj_back_n.h"

#include "graphics/compose.h"

namespace kve {

bool CDspObjBackN::SetBitmap(std::int32_t bitmap) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindScreenBitmap(bitmap, &image, &stamp)) return false;
  bitmap_ = bitmap;
  stamp_ = stamp;
  return true;
}

bool CDspObjBackN::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor picture;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  // The view's top-left shows the local rectangle's top-left. Moved by the display offset, part
  // of the view may lie beyond the picture: that part is black.
  PixelRect whole;
  RectFromDescriptor(&whole, picture);
  if (!IsRectInside(local, whole)) ClearRect(view, nullptr);
  ComposeAt(view, -local.left, -local.top, picture, kComposeCopy, 0);
  return true;
}

}  // namespace kve
