/*
 * Draws a picture mixed with a second one, or faded against solid black or white, by the object's
 * effect level. SetBitmaps records the pair with their stamps, and DrawBackground looks them up
 * again for every band.
 */
#include "display/backgrounds/dsp_obj_back_b.h"

#include "graphics/compose.h"

namespace kve {

CDspObjBackB::CDspObjBackB() : CDspObjBack(kBackgroundBlend) { SetEffectMode(1); }

bool CDspObjBackB::SetBitmaps(std::int32_t bitmap, std::int32_t second) {
  ImageDescriptor image;
  std::uint32_t stamp = 0, second_stamp = 0;
  if (!FindScreenBitmap(bitmap, &image, &stamp)) return false;
  if (!IsSolidBitmap(second) && !FindScreenBitmap(second, &image, &second_stamp)) return false;
  // Stored only after both checks have passed, so a refused call leaves the previous pair in
  // place.
  bitmap_ = bitmap;
  stamp_ = stamp;
  second_ = second;
  second_stamp_ = second_stamp;
  return true;
}

bool CDspObjBackB::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor picture, under;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  const std::uint32_t level = ComputeEffectiveLevel();
  ClearUncovered(view, local);
  if (IsSolidBitmap(second_)) {
    const std::uint32_t op =
        second_ == kSolidBlackBitmap ? kComposeFadeBlackAlt : kComposeFadeWhite;
    ComposePicture(view, local, picture, op, level);
    return true;
  }
  if (!FindCurrentBitmap(second_, second_stamp_, &under)) return false;
  // The second picture must be in the view first, because the mix blends the main one over it.
  ComposePicture(view, local, under, kComposeCopy, 0);
  ComposePicture(view, local, picture, kComposeMix, level);
  return true;
}

}  // namespace kve
