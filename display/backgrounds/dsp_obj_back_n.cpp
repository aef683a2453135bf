/*
 * Keeps one picture by number and stamp and copies it into the view, after looking it up again at
 * each draw so that a failed lookup leaves the view untouched.
 */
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
  ClearUncovered(view, local);
  ComposePicture(view, local, picture, kComposeCopy, 0);
  return true;
}

}  // namespace kve
