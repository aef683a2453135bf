/*
 * Rotates and zooms a picture by values worked out afresh from the effect level at each draw.
 * SetBase gives the state at level 0 and SetDeltas the change reached at level 256. SetBase clears
 * the zoom delta but not the angle delta, so the deltas have to be set after the base.
 */
#include "display/backgrounds/dsp_obj_back_rtt.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "graphics/geometry/affine_blit.h"

namespace kve {

std::uint32_t CDspObjBackRTT::SetBitmap(std::int32_t bitmap) {
  return TakeAnyBitmap(bitmap, &bitmap_, &stamp_) ? 0 : 0x80000001;
}

std::uint32_t CDspObjBackRTT::SetBase(std::int32_t zoom, std::int32_t angle) {
  if (zoom == 0) return 0x80000002;
  zoom_ = zoom;
  angle_ = angle;
  zoom_delta_ = 0;
  return 0;
}

bool CDspObjBackRTT::SetDeltas(std::int32_t zoom_delta, std::int32_t angle_delta) {
  // Summed in 64 bits, so that two large values cannot overflow before the test for 0.
  if (static_cast<std::int64_t>(zoom_) + zoom_delta == 0) return false;
  zoom_delta_ = zoom_delta;
  angle_delta_ = angle_delta;
  return true;
}

void CDspObjBackRTT::GetCurrentZoom(std::int32_t* zoom, std::int32_t* angle) const {
  const std::int64_t level = GetEffectLevel();
  *angle = static_cast<std::int32_t>(angle_ + (level * angle_delta_ >> 8));
  // The formula below does not hold for a delta of 0: it would take 65536 x (1 - s) off the zoom,
  // and at level 0 divide 0 by 0.
  if (zoom_delta_ == 0 || level == 0) {
    *zoom = zoom_;
    return;
  }
  // In units of 1.0, d / (|d| - (|d| - 1.0) s) - sign(d) (1 - s) runs from 0 at s = 0 to d at
  // s = 1.
  const double s = std::sin(static_cast<double>(level) * std::numbers::pi / 512.0);
  // With a delta of 65536 the formula reduces to 65536 x s: from a base of 65536, level 128 gives
  // s = 0.7071 and a zoom of 111876.
  const double d = zoom_delta_, magnitude = std::fabs(d);
  const double sign = d < 0 ? -1.0 : 1.0;
  *zoom = static_cast<std::int32_t>(
      zoom_ + 65536.0 * (d / (magnitude - (magnitude - 65536.0) * s) - sign * (1.0 - s)));
}

std::uint32_t CDspObjBackRTT::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  const auto ia = static_cast<std::int32_t>(a), ib = static_cast<std::int32_t>(b);
  switch (id) {
    case 128:
      return SetDeltas(ia, ib) ? kPropertyDone : kPropertyRefused;
    case 257:
      return SetBase(ia, ib) == 0 ? kPropertyDone : kPropertyRefused;
    default:
      return CDspObjBack::SetProperty(id, a, b);
  }
}

bool CDspObjBackRTT::DrawBackground(const ImageDescriptor& view, const PixelRect&) const {
  ImageDescriptor picture;
  if (!FindCurrentBitmap(bitmap_, stamp_, &picture)) return false;
  std::int32_t zoom = 0, angle = 0;
  GetCurrentZoom(&zoom, &angle);
  return RotateZoomAboutCentre(view, picture, static_cast<std::uint32_t>(zoom), angle) == 0;
}

}  // namespace kve
