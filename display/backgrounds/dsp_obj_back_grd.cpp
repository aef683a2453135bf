/*
 * Draws a screen picture through a blur whose strength follows the effective level. SetBitmap must
 * have accepted a picture first, because DrawBackground finds it again by the stored number and
 * stamp.
 */
#include "display/backgrounds/dsp_obj_back_grd.h"

#include "graphics/filters/gradation_blur.h"

namespace kve {

std::uint32_t CDspObjBackGRD::SetBitmap(std::int32_t bitmap) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindAnyBitmap(bitmap, &image, &stamp)) return 0x80000001;
  if (!IsSameFormat(image)) return 0x80000002;
  bitmap_ = bitmap;
  stamp_ = stamp;
  return 0;
}

std::uint32_t CDspObjBackGRD::SetWipeType(std::uint32_t type) {
  // A refused type leaves the earlier one in force.
  if (type > 1) return 0x80000003;
  wipe_type_ = type;
  return 0;
}

bool CDspObjBackGRD::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor picture, target;
  PixelRect part;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  ClearUncovered(view, local);
  // Nothing visible to draw still counts as success.
  if (!NarrowToScreen(view, local, &part, &target)) return true;
  // The picture is cut to the same part as the target, so the two stay aligned.
  ClipDescriptorToRect(&picture, part);
  GradationBlur(target, picture, wipe_type_, ComputeEffectiveLevel());
  return true;
}

}  // namespace kve
