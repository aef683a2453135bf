/*
 * Stretches a rectangle of a picture over the view, sliding it in a straight line from a start to
 * a target as the level rises. The start comes from MoveTo and SetSourceSize, the target from
 * SetTarget or property 258. DrawBackground blends the two in floating point and converts to 16.16
 * only at the end.
 */
#include "display/backgrounds/dsp_obj_back_str.h"

#include <algorithm>

#include "graphics/geometry/affine_blit.h"

namespace kve {

std::uint32_t CDspObjBackSTR::SetBitmap(std::int32_t bitmap) {
  return TakeAnyBitmap(bitmap, &bitmap_, &stamp_) ? 0 : 0x80000001;
}

std::uint32_t CDspObjBackSTR::SetSourceSize(std::int32_t width, std::int32_t height) {
  if (width < 2 || height < 2) return 0x80000002;
  start_width_ = width;
  start_height_ = height;
  return 0;
}

bool CDspObjBackSTR::SetTarget(std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height) {
  if (width < 2 || height < 2) return false;
  target_ = {x, y, width, height};
  return true;
}

void CDspObjBackSTR::MoveTo(std::int32_t x, std::int32_t y) { start_ = {x, y}; }

std::uint32_t CDspObjBackSTR::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  if (id != 258) return CDspObjBack::SetProperty(id, a, b);
  // The position halves are signed and the size halves are not: a = 0xFFF00010 gives x = 16 and y
  // = -16, and b = 0x01E00280 gives 640 x 480.
  const auto x = static_cast<std::int16_t>(a & 0xFFFF);
  const auto y = static_cast<std::int16_t>(a >> 16);
  return SetTarget(x, y, static_cast<std::int32_t>(b & 0xFFFF), static_cast<std::int32_t>(b >> 16))
             ? kPropertyDone
             : kPropertyRefused;
}

bool CDspObjBackSTR::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor picture;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  const double t = GetEffectLevel() / 256.0;
  // The start position is already 16.16 while the target is in whole pixels, so the target is
  // scaled first. The sizes are whole pixels on both sides: from 640 to 320, level 128 gives a
  // width of 480.
  const double x = start_.x + ((static_cast<double>(target_.left) * 65536) - start_.x) * t;
  const double y = start_.y + ((static_cast<double>(target_.top) * 65536) - start_.y) * t;
  const double w = start_width_ + (target_.right - start_width_) * t;
  const double h = start_height_ + (target_.bottom - start_height_) * t;
  // Until both sizes are set the rectangle has none: the band stays black.
  if (!(w >= 1 && h >= 1)) return false;
  // A rectangle past the 16.16 range is held at its edge.
  const auto fixed = [](double v) {
    // Converting a double outside the range of the integer type is undefined in C++, so the clamp
    // must come before the cast.
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
  };
  ClearUncovered(view, local);
  StretchImageRange(view, picture, fixed(x), fixed(y), fixed(w * 65536), fixed(h * 65536),
                    static_cast<std::uint32_t>(view.width * 65540.0 / w),
                    static_cast<std::uint32_t>(view.height * 65540.0 / h));
  return true;
}

}  // namespace kve
