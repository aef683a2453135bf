/*
 * Draws a mosaic of one screen picture, alone or over a second picture or solid ground when cross
 * is on. SetBitmaps records each picture with its stamp, and DrawBackground looks them up again by
 * number and stamp. A failed lookup ends the draw before the view is touched.
 */
#include "display/backgrounds/dsp_obj_back_msc.h"

#include "graphics/kernels/mosaic.h"

namespace kve {

std::uint32_t CDspObjBackMSC::SetBitmaps(std::int32_t bitmap, std::int32_t second) {
  ImageDescriptor image;
  std::uint32_t stamp = 0, second_stamp = 0;
  if (!FindScreenBitmap(bitmap, &image, &stamp)) return 0x80000001;
  if (!IsSolidBitmap(second) && !FindScreenBitmap(second, &image, &second_stamp)) return 0x80000002;
  // Stored only after both checks, so a refused pair leaves the old one in use.
  bitmap_ = bitmap;
  stamp_ = stamp;
  second_ = second;
  second_stamp_ = second_stamp;
  return 0;
}

bool CDspObjBackMSC::SetBlockMode(std::uint32_t mode) {
  if (mode > 1) return false;
  block_mode_ = mode;
  return true;
}

bool CDspObjBackMSC::SetCross(std::uint32_t cross) {
  if (cross > 1) return false;
  cross_ = cross;
  return true;
}

bool CDspObjBackMSC::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor picture, second, target;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  const bool solid = IsSolidBitmap(second_);
  if (!solid && !FindCurrentBitmap(second_, second_stamp_, &second)) return false;
  ClearUncovered(view, local);
  PixelRect part;
  if (!NarrowToScreen(view, local, &part, &target)) return true;
  ClipDescriptorToRect(&picture, part);
  const std::uint32_t level = ComputeEffectiveLevel();
  if (cross_ != 0 && solid) {
    FillImageRect(target, nullptr, second_ == kSolidWhiteBitmap ? 0xFFFFFFFF : 0xFF000000);
  } else if (cross_ != 0) {
    ClipDescriptorToRect(&second, part);
    // The pictures run in opposite directions: at level 64 the second is drawn with 192 and the
    // first, over it, with 64.
    MosaicImage(target, second, 256 - level, block_mode_, 0);
  }
  MosaicImage(target, picture, level, block_mode_, cross_ != 0 ? level : 0);
  return true;
}

}  // namespace kve
