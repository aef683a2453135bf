/*
 * Composes up to eight rotated and scaled bitmaps into the view. The setters fill a table of
 * layers, and the inherited calls for position, level and properties act on the layer chosen by
 * SelectLayer. DrawBackground walks the table from layer 0 upwards, and DrawLayer works out each
 * layer's place for the current transform parameter and picks a way to blend it. SetLayerBitmap
 * and SetLayerTransform clear the deltas they govern, so deltas must be set after them.
 */
#include "display/backgrounds/dsp_obj_back_ml.h"

#include <cmath>

#include "display/objects/transition_curve.h"
#include "graphics/compose.h"
#include "graphics/geometry/affine_blit.h"

namespace kve {

namespace {

// The scale at the curve's point, through the reciprocals; 0 when it cannot be drawn.
std::int32_t InterpolateScale(std::int32_t scale, std::int32_t delta, double curve) {
  const double end = static_cast<double>(scale) + delta;
  if (scale == 0 || end == 0) return 0;
  // Going from 65536 to 131072, the reciprocals are 1 and 0.5; halfway gives 0.75, so the scale is
  // 87381 rather than the plain average of 98304.
  const double from = 65536.0 / scale, to = 65536.0 / end;
  const double reciprocal = (to - from) * curve + from;
  // Start and end scales of opposite sign can meet at zero here, which would divide by zero below.
  if (reciprocal == 0) return 0;
  const double value = 65536.0 / reciprocal;
  // Written as a negated test so that a NaN is refused too; converting a value outside the range
  // of int32 would be undefined.
  if (!(std::fabs(value) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace

CDspObjBackML::CDspObjBackML() : CDspObjBack(kBackgroundLayers) { SetLogicalDrivesPosition(0); }

std::uint32_t CDspObjBackML::SelectLayer(std::uint32_t layer) {
  // This check is what lets the other methods index layers_ with current_ without testing it.
  if (layer >= kBackgroundLayerCount) return kLayerRefused;
  current_ = layer;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerBitmap(std::uint32_t layer, std::int32_t bitmap,
                                            std::int32_t centre_x, std::int32_t centre_y) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  if (bitmap == -1) {
    // Only the flag is cleared, so the layer's position, transform and curves are kept for the
    // next bitmap.
    l->active = 0;
    return 0;
  }
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindAnyBitmap(bitmap, &image, &stamp)) return kLayerBitmapEmpty;
  l->active = 1;
  l->bitmap = bitmap;
  l->stamp = stamp;
  l->centre_x = centre_x;
  l->centre_y = centre_y;
  // The deltas belonged to the old centre; left in place, they would move the new one.
  l->centre_dx = l->centre_dy = 0;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerTransform(std::uint32_t layer, std::int32_t angle,
                                               std::int32_t scale_x, std::int32_t scale_y,
                                               std::uint32_t interpolate) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  // Checked before anything is stored, because a zero scale has no reciprocal to interpolate
  // through.
  if (scale_x == 0 || scale_y == 0) return kLayerZeroScale;
  l->angle = angle;
  l->scale_x = scale_x;
  l->scale_y = scale_y;
  l->interpolate = interpolate;
  l->angle_delta = l->scale_dx = l->scale_dy = 0;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerOp(std::uint32_t layer, std::uint32_t op) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->op = op;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerLevel(std::uint32_t layer, std::uint32_t level) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->level = level;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerVisible(std::uint32_t layer, std::uint32_t visible) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->visible = visible;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerPosition(std::uint32_t layer, std::int32_t x, std::int32_t y) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->x = x;
  l->y = y;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerCentreDeltas(std::uint32_t layer, std::int32_t dx,
                                                  std::int32_t dy) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->centre_dx = dx;
  l->centre_dy = dy;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerAngleDelta(std::uint32_t layer, std::int32_t delta) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->angle_delta = delta;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerScaleDeltas(std::uint32_t layer, std::int32_t dx,
                                                 std::int32_t dy) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->scale_dx = dx;
  l->scale_dy = dy;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerCentreCurve(std::uint32_t layer, std::uint32_t curve) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->centre_curve = curve;
  return 0;
}

std::uint32_t CDspObjBackML::SetLayerCurves(std::uint32_t layer, std::uint32_t angle_curve,
                                            std::uint32_t scale_curve) {
  Layer* const l = MutableLayer(layer);
  if (l == nullptr) return kLayerRefused;
  l->angle_curve = angle_curve;
  l->scale_curve = scale_curve;
  return 0;
}

// Each setter goes through this bounds check and turns null into kLayerRefused.
CDspObjBackML::Layer* CDspObjBackML::MutableLayer(std::uint32_t layer) {
  return layer < kBackgroundLayerCount ? &layers_[layer] : nullptr;
}

const CDspObjBackML::Layer* CDspObjBackML::GetLayer(std::uint32_t layer) const {
  return layer < kBackgroundLayerCount ? &layers_[layer] : nullptr;
}

void CDspObjBackML::MoveTo(std::int32_t x, std::int32_t y) { SetLayerPosition(current_, x, y); }

ScreenPoint CDspObjBackML::GetPosition() const {
  return {layers_[current_].x, layers_[current_].y};
}

// The third coordinate is ignored, and x and y are stored unconverted, so they must already be
// 16.16.
void CDspObjBackML::SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t) {
  SetLayerPosition(current_, x, y);
}

// The level goes to the selected layer, not to the base class, so each layer fades on its own.
void CDspObjBackML::SetEffectLevel(std::uint32_t level) { layers_[current_].level = level; }

std::uint32_t CDspObjBackML::GetEffectLevel() const { return layers_[current_].level; }

std::uint32_t CDspObjBackML::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  // Properties arrive unsigned, but angles and deltas are signed: 0xFFFFFFFF stands for -1.
  const auto ia = static_cast<std::int32_t>(a), ib = static_cast<std::int32_t>(b);
  const Layer& l = layers_[current_];
  std::uint32_t code = 0;
  switch (id) {
    case 65:
      // Changing only the angle still passes through SetLayerTransform, so it clears the angle and
      // scale deltas and is refused while either scale is zero.
      code = SetLayerTransform(current_, ia, l.scale_x, l.scale_y, l.interpolate);
      break;
    case 128:
      code = SetLayerCentreDeltas(current_, ia, ib);
      break;
    case 129:
      code = SetLayerAngleDelta(current_, ia);
      break;
    case 130:
      code = SetLayerScaleDeltas(current_, ia, ib);
      break;
    case 142:
      code = SetLayerCentreCurve(current_, a);
      break;
    case 143:
      code = SetLayerCurves(current_, a, b);
      break;
    default:
      return CDspObjBack::SetProperty(id, a, b);
  }
  return code == 0 ? kPropertyDone : kPropertyRefused;
}

bool CDspObjBackML::DrawLayer(const ImageDescriptor& view, const PixelRect& local,
                              std::uint32_t index) const {
  const Layer& l = layers_[index];
  ImageDescriptor bitmap;
  // A layer starts invisible, so it needs both SetLayerBitmap and SetLayerVisible before it shows.
  if (l.active == 0 || l.visible == 0 || !FindCurrentBitmap(l.bitmap, l.stamp, &bitmap))
    return false;
  const std::uint32_t t = GetTransformParamRaw(1);
  // The curve's result is a fraction of 65536: 32768 becomes 0.5, so a centre delta of 32 pixels
  // moves the centre by 16.
  const double centre_curve = CalcTransitionCurve(t, l.centre_curve) / 65536.0;
  const double angle_curve = CalcTransitionCurve(t, l.angle_curve) / 65536.0;
  const double scale_curve = CalcTransitionCurve(t, l.scale_curve) / 65536.0;
  const auto centre_x = static_cast<std::int32_t>(l.centre_x + l.centre_dx * centre_curve);
  const auto centre_y = static_cast<std::int32_t>(l.centre_y + l.centre_dy * centre_curve);
  const auto angle = static_cast<std::int32_t>(l.angle + l.angle_delta * angle_curve);
  const std::int32_t scale_x = InterpolateScale(l.scale_x, l.scale_dx, scale_curve);
  const std::int32_t scale_y = InterpolateScale(l.scale_y, l.scale_dy, scale_curve);
  // This also skips a layer that never had a transform, as its scales start at zero.
  if (scale_x == 0 || scale_y == 0) return false;
  const auto to_16 = [](std::int32_t pixels) {
    // The shift is done unsigned because shifting a negative number left was undefined before
    // C++20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pixels) << 16);
  };
  // The position becomes relative to the view: 10 pixels (655360) with a view starting at 3 gives
  // 458752, which is 7 pixels.
  const std::int32_t x = l.x - to_16(local.left), y = l.y - to_16(local.top);
  const auto sx = static_cast<std::uint32_t>(scale_x), sy = static_cast<std::uint32_t>(scale_y);
  const bool interpolate = l.interpolate != 0;
  // The bottom layer has nothing to blend with, so it is drawn directly and its op is ignored.
  if (index == 0) {
    AffineBlitPart(view, local.left, local.top, x, y, bitmap, centre_x, centre_y, angle, sx, sy,
                   l.level, interpolate, true);
    return true;
  }
  // These ops can be drawn straight over the view, which spares the temporary image used below.
  if (l.op == kComposeDraw || l.op == kComposeTransparent || l.op == kComposeTransparentAlt) {
    AffineBlitOverPart(view, local.left, local.top, x, y, bitmap, centre_x, centre_y, angle, sx, sy,
                       l.level, interpolate, true);
    return true;
  }
  // Other ops need the layer as a finished image: it is rendered at level 0 into a temporary one
  // the size of the view, then blended with its op and level. Applying the level in both steps
  // would count it twice.
  ImageDescriptor layer;
  if (AllocImage(&layer, view.width, view.height,
                 bitmap.format == kPixel24 ? kPixel32 : bitmap.format) == 0)
    return false;
  AffineBlitPart(layer, local.left, local.top, x, y, bitmap, centre_x, centre_y, angle, sx, sy, 0,
                 interpolate, true);
  ComposeBitmap(view, layer, l.op, l.level, true);
  // Each draw allocates its own image, so a return added between the allocation and this line
  // would leak it.
  FreeImage(&layer);
  return true;
}

bool CDspObjBackML::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  bool drawn = DrawLayer(view, local, 0);
  // Layer 0 normally lays the ground for the others; without it the view would keep old pixels.
  if (!drawn) ClearRect(view, nullptr);
  for (std::uint32_t index = 1; index < kBackgroundLayerCount; ++index)
    drawn = DrawLayer(view, local, index) || drawn;
  return drawn;
}

}  // namespace kve
