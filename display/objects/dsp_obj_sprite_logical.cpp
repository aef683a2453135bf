// The logical and quad kinds of the sprite: their setters and set-ups, the perspective scale of
// the depth, the placement of the centre on the screen (about the screen's middle or the
// manager's projection centre), and the quad's projection into scanline spans.
#include <algorithm>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/geometry/perspective_scale.h"

namespace kve {

namespace {

// Adds as unsigned, so that a sum beyond 32 bits wraps round instead of being undefined as signed
// overflow is.
std::int32_t WrappingSum(std::int32_t a, std::int32_t b, std::int32_t c) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) +
                                   static_cast<std::uint32_t>(c));
}

std::int32_t PerspectiveScale(std::int32_t z, std::int64_t distance) {
  std::int32_t scale = 0;
  CalcPerspectiveScale(&scale, z, static_cast<std::int32_t>(distance));
  return scale;
}

}  // namespace

// Zero stands for no perspective. distance_ itself is not touched, so the stored distance counts
// again once the switch is off.
std::int32_t CDspObjSprite::GetEffectiveDistance(std::uint32_t distance) const {
  return GetNoPerspective() != 0 ? 0 : static_cast<std::int32_t>(distance);
}

// The values are matched to the members of Projected by position, so their order here must follow
// the declaration. angle3 comes before angle1 and angle2 because it fills the member that also
// holds the single angle of a logical sprite.
CDspObjSprite::Projected CDspObjSprite::QuadValues(
    std::int32_t bitmap, std::int32_t bitmap2, std::uint32_t fade, std::int32_t drive,
    std::int32_t centre_x, std::int32_t centre_y, std::int32_t angle1, std::int32_t angle2,
    std::int32_t angle3, std::uint32_t order, std::uint32_t distance, std::uint32_t positioning,
    std::uint32_t interpolate) {
  return {bitmap, bitmap2, fade,  drive,    centre_x,    centre_y,   angle3,
          angle1, angle2,  order, distance, positioning, interpolate};
}

CDspObjSprite::Projected CDspObjSprite::LogicalValues(std::int32_t bitmap, std::int32_t bitmap2,
                                                      std::uint32_t fade, std::int32_t drive,
                                                      std::int32_t centre_x, std::int32_t centre_y,
                                                      std::int32_t angle, std::uint32_t distance,
                                                      std::uint32_t positioning,
                                                      std::uint32_t interpolate) {
  return QuadValues(bitmap, bitmap2, fade, drive, centre_x, centre_y, 0, 0, angle, 0, distance,
                    positioning, interpolate);
}

// Works only on its arguments and *out and changes nothing in the sprite, so both callers can
// refuse before they touch any state. On a non-zero code *out may be partly filled and must not be
// used.
std::uint32_t CDspObjSprite::CheckProjected(const Projected& values, std::uint32_t kind,
                                            std::int32_t z, const Deltas& deltas,
                                            ProjectedCheck* out) const {
  if (!FindBitmap(values.bitmap1, &out->image, &out->stamp1)) return kSpriteBitmapEmpty;
  if (values.bitmap2 != -1) {
    ImageDescriptor second;
    if (!FindBitmap(values.bitmap2, &second, &out->stamp2)) return kSpriteSecondEmpty;
    // The cross-fade mixes the two images into one cache of a single size and format, so a pair
    // has to match in all three values.
    if (second.width != out->image.width || second.height != out->image.height ||
        second.format != out->image.format)
      return kSpriteSizesDiffer;
  }
  Shape shape = shape_;
  // The centre arrives in whole pixels and is kept in 16.16: 10 becomes 655360. The shift is done
  // unsigned so that a negative centre is handled too.
  shape.centre_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(values.centre_x) << 16);
  shape.centre_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(values.centre_y) << 16);
  shape.angle = values.angle;
  if (kind == kSpriteQuad) {
    shape.pitch = values.pitch;
    shape.heading = values.heading;
    // A quad keeps unit scale here because its depth and distance go into Transform3DQuad() later;
    // scaling by depth here as well would apply the perspective twice.
    shape.scale_x = shape.scale_y = kUnitScale16;
  } else {
    shape.scale_x = shape.scale_y = PerspectiveScale(z, GetEffectiveDistance(values.distance));
  }
  out->shape = shape;
  out->transform = ComputeTransform(shape, deltas, kind);
  // Only a logical sprite takes its size from these bounds, so only there must they leave room for
  // the wave. A quad gets its size from its spans in BuildQuad().
  const std::uint32_t widen = kind == kSpriteLogical ? GetWaveWidening(out->image.width) : 0;
  if (!CalcRotatedBounds(out->image, widen, out->transform, &out->bounds))
    return kSpriteBoundsTooSmall;
  return 0;
}

// The check comes first and a refusal returns before any member is changed. After it the order
// matters: BuildReductions() reads kind_ and the bitmaps, and RefreshProjected() reads the
// reductions.
std::uint32_t CDspObjSprite::SetProjectedKind(const Projected& values, std::uint32_t kind) {
  ProjectedCheck check;
  if (const std::uint32_t code =
          CheckProjected(values, kind, GetFullLogicalPosition().z, deltas_, &check);
      code != 0)
    return code;
  FreeKindBuffers();
  kind_ = kind;
  bitmap1_ = values.bitmap1;
  stamp1_ = check.stamp1;
  bitmap2_ = values.bitmap2;
  stamp2_ = check.stamp2;
  const bool pair = values.bitmap2 != -1;
  // The fade is capped at 256, so 300 is stored as 256. Without a second bitmap there is nothing
  // to fade to, and both fade and drive are reset whatever was passed.
  fade_ = pair ? std::min<std::uint32_t>(values.fade, 256) : 0;
  drive_ = pair ? values.drive : kDriveNone;
  shape_ = check.shape;
  rotation_order_ = values.order;
  distance_ = values.distance;
  positioning_ = values.positioning;
  interpolate_ = values.interpolate;
  transform_ = check.transform;
  if (kind == kSpriteLogical) {
    bounds_ = check.bounds;
    SetSize(bounds_.width, bounds_.height);
  }
  BuildReductions();
  // Forced, because new bitmaps may come with the same fade and level as the old ones, and the
  // images would then count as current.
  RefreshProjected(true);
  return 0;
}

std::uint32_t CDspObjSprite::SetLogicalKind(std::int32_t bitmap, std::int32_t bitmap2,
                                            std::uint32_t fade, std::int32_t drive,
                                            std::int32_t centre_x, std::int32_t centre_y,
                                            std::int32_t angle, std::uint32_t distance,
                                            std::uint32_t positioning, std::uint32_t interpolate) {
  return SetProjectedKind(LogicalValues(bitmap, bitmap2, fade, drive, centre_x, centre_y, angle,
                                        distance, positioning, interpolate),
                          kSpriteLogical);
}

std::uint32_t CDspObjSprite::SetQuadKind(std::int32_t bitmap, std::int32_t bitmap2,
                                         std::uint32_t fade, std::int32_t drive,
                                         std::int32_t centre_x, std::int32_t centre_y,
                                         std::int32_t angle1, std::int32_t angle2,
                                         std::int32_t angle3, std::uint32_t order,
                                         std::uint32_t distance, std::uint32_t positioning,
                                         std::uint32_t interpolate) {
  return SetProjectedKind(QuadValues(bitmap, bitmap2, fade, drive, centre_x, centre_y, angle1,
                                     angle2, angle3, order, distance, positioning, interpolate),
                          kSpriteQuad);
}

// Gives the sprite its position, effect and priority together with its kind. The depth is checked
// as the sum of the new z and the adjustment and difference the sprite already has, since those
// two stay in force.
std::uint32_t CDspObjSprite::SetupProjected(std::int32_t x, std::int32_t y, std::int32_t z,
                                            const Projected& values, std::uint32_t kind,
                                            std::uint32_t mode, std::uint32_t level,
                                            std::uint32_t priority) {
  // The kind setter's checks run first, against the depth and deltas the set-up is about to
  // give, so that a refusal leaves the sprite as it was.
  const Deltas deltas = ClearedDeltas(deltas_, kind == kSpriteLogical);
  const LogicalPoint adjustment = GetLogicalAdjustment(), difference = GetLogicalDifference();
  ProjectedCheck check;
  if (const std::uint32_t code =
          CheckProjected(values, kind, WrappingSum(z, adjustment.z, difference.z), deltas, &check);
      code != 0)
    return code;
  // Drive and deltas are reset before the position is stored, so that nothing left from the former
  // set-up moves the sprite. SetProjectedKind() sets the drive again from the values.
  drive_ = kDriveNone;
  deltas_ = deltas;
  SetLogicalDrivesPosition(0);
  // The kind setter below places the sprite; the base only stores the position.
  CDspObj::SetLogicalPosition(x, y, z);
  SetEffectMode(mode);
  CDspObj::SetEffectLevel(level);
  SetPriority(priority);
  return SetProjectedKind(values, kind);
}

std::uint32_t CDspObjSprite::SetupLogical(
    std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap, std::int32_t bitmap2,
    std::uint32_t fade, std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
    std::int32_t angle, std::uint32_t distance, std::uint32_t positioning,
    std::uint32_t interpolate, std::uint32_t mode, std::uint32_t level, std::uint32_t priority) {
  return SetupProjected(x, y, z,
                        LogicalValues(bitmap, bitmap2, fade, drive, centre_x, centre_y, angle,
                                      distance, positioning, interpolate),
                        kSpriteLogical, mode, level, priority);
}

std::uint32_t CDspObjSprite::SetupQuad(
    std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap, std::int32_t bitmap2,
    std::uint32_t fade, std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
    std::int32_t angle1, std::int32_t angle2, std::int32_t angle3, std::uint32_t order,
    std::uint32_t distance, std::uint32_t positioning, std::uint32_t interpolate,
    std::uint32_t mode, std::uint32_t level, std::uint32_t priority) {
  return SetupProjected(x, y, z,
                        QuadValues(bitmap, bitmap2, fade, drive, centre_x, centre_y, angle1, angle2,
                                   angle3, order, distance, positioning, interpolate),
                        kSpriteQuad, mode, level, priority);
}

// The refresh is not forced: a new distance alters scale and placement, but the derived images are
// rebuilt only if the scale moves to another reduction level.
void CDspObjSprite::SetPerspectiveDistance(std::uint32_t distance) {
  distance_ = distance;
  if (IsProjected()) RefreshProjected(false);
}

void CDspObjSprite::SetWave(std::uint32_t amplitude, std::uint32_t period, std::uint32_t third) {
  wave_amplitude_ = amplitude;
  wave_period_ = period;
  wave_third_ = third;
  // Freeing comes before the refresh, because BuildWaveImage() would otherwise keep an image made
  // with the old settings while level and fade are the same.
  FreeWaveImage();
  if (IsProjected()) RefreshProjected(false);
}

// The base stores the position, and the refresh then works out what depends on it: depth sets the
// scale, the scale sets the reduction level, and all of them set the place on the screen.
void CDspObjSprite::SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) {
  CDspObj::SetLogicalPosition(x, y, z);
  if (IsProjected()) RefreshProjected(false);
}

void CDspObjSprite::SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z) {
  CDspObj::SetLogicalAdjustment(x, y, z);
  if (IsProjected()) RefreshProjected(false);
}

// A logical sprite's position is its centre, so the bounds' offset is taken off to reach the
// corner: x 100 with an offset of 30 gives 70. A quad's position is already the corner of its box.
// When false is returned, *out has been written but lacks the display offset.
bool CDspObjSprite::GetAbsolutePosition(ScreenPoint* out) const {
  if (!IsProjected()) return CDspObj::GetAbsolutePosition(out);
  *out = GetPosition();
  if (kind_ == kSpriteLogical) {
    out->x -= bounds_.offset_x;
    out->y -= bounds_.offset_y;
  }
  ScreenPoint offset;
  if (!GetDisplayOffset(&offset)) return false;
  out->x += offset.x;
  out->y += offset.y;
  return true;
}

// To be called only for the logical and quad kinds, as whatever is not logical is treated as a
// quad. The transform goes first because its scale picks the reduction level, and for a logical
// sprite the fraction decides whether a cross-fade is needed. The wave is made from the
// cross-fade, and the quad from whichever image results.
void CDspObjSprite::RefreshProjected(bool force_images) {
  if (kind_ == kSpriteLogical) {
    UpdateLogicalTransform();
  } else {
    transform_ = GetQuadTransform();
  }
  UpdateCrossFadeCache(force_images);
  BuildWaveImage(force_images);
  if (kind_ == kSpriteQuad) BuildQuad();
}

void CDspObjSprite::UpdateLogicalTransform() {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  // Without the bitmap there is no size to compute from, so transform, bounds and position all
  // stay as they were.
  if (!FindBitmap(bitmap1_, &image, &stamp)) return;
  Shape shape = shape_;
  shape.scale_x = shape.scale_y =
      PerspectiveScale(GetFullLogicalPosition().z, GetEffectiveDistance(distance_));
  const Transform transform = ComputeTransform(shape, deltas_, kind_);
  Bounds bounds;
  // Shape, transform, bounds and size change together or not at all. If the bounds cannot be had,
  // the sprite keeps its last good size but still moves to its new place.
  if (CalcRotatedBounds(image, GetWaveWidening(image.width), transform, &bounds)) {
    shape_ = shape;
    transform_ = transform;
    bounds_ = bounds;
    SetSize(bounds.width, bounds.height);
  }
  PlaceLogical();
}

// Gives the centre in 16.16 screen pixels. With positioning_ 0 the logical position is added to
// the origin as it is; otherwise the perspective scale of the depth is applied first. With the
// origin at 320, x at 10.0 and a scale of one half, the result is 325.0.
void CDspObjSprite::CalcPlacement(std::int32_t* x, std::int32_t* y) const {
  const ImageDescriptor screen = GetScreenDescriptor();
  ScreenPoint origin{static_cast<std::int32_t>(screen.width / 2),
                     static_cast<std::int32_t>(screen.height / 2)};
  ScreenPoint centre;
  // The screen's middle remains the origin when the projection centre is switched on but cannot be
  // had.
  if (GetUseProjectionCentre() != 0 && GetProjectionCentre(&centre)) origin = centre;
  const LogicalPoint full = GetFullLogicalPosition();
  const auto origin_x = static_cast<std::int64_t>(origin.x) * 65536;
  const auto origin_y = static_cast<std::int64_t>(origin.y) * 65536;
  if (positioning_ == 0) {
    *x = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin_x + full.x));
    *y = static_cast<std::int32_t>(static_cast<std::uint32_t>(origin_y + full.y));
    return;
  }
  const std::int64_t distance = GetEffectiveDistance(distance_);
  // Each axis has its own 16.16 factor on the distance, so the two scales may differ; a factor of
  // 65536 leaves the distance unchanged. The product is formed in 64 bits and shifted back before
  // it is narrowed.
  const std::int32_t scale_x = PerspectiveScale(full.z, distance * perspective_factor_x_ >> 16);
  const std::int32_t scale_y = PerspectiveScale(full.z, distance * perspective_factor_y_ >> 16);
  *x = static_cast<std::int32_t>(
      static_cast<std::uint32_t>((std::int64_t{full.x} * scale_x >> 16) + origin_x));
  *y = static_cast<std::int32_t>(
      static_cast<std::uint32_t>((std::int64_t{full.y} * scale_y >> 16) + origin_y));
}

void CDspObjSprite::PlaceLogical() {
  std::int32_t x = 0, y = 0;
  CalcPlacement(&x, &y);
  // The shift rounds down and the mask keeps the rest, so the fraction is never negative: -0.25
  // becomes pixel -1 and fraction 49152, which is 0.75.
  SetPosition(x >> 16, y >> 16, false, false);
  fraction_ = {x & 0xFFFF, y & 0xFFFF};
  // Snapping drops the fraction when the sprite's own z is 0, with adjustment and difference left
  // out, or at any depth in mode 1.
  if (GetPixelSnap() != 0 && (GetLogicalPosition().z == 0 || GetPixelSnapMode() == 1))
    fraction_ = {};
}

// Spans and box are built in locals and taken over only on success. On failure the old spans are
// cleared and the size falls to 1 x 1, so no outdated quad is left to draw, while the position
// stays.
void CDspObjSprite::BuildQuad() {
  ScaledSource source;
  std::vector<QuadSpan> spans;
  std::int32_t first = 0;
  PixelRect box;
  bool built = false;
  if (GetQuadSource(transform_.scale_x, &source)) {
    const std::uint32_t n = source.level;
    QuadTransform quad_transform;
    CalcPlacement(&quad_transform.position_x, &quad_transform.position_y);
    // The source may be a reduction, so the anchor is divided by 2 for each level and the scale
    // multiplied by the same amount, which keeps the size on screen. At level 1 an anchor of 40.0
    // becomes 20.0 and a scale of 0.4 becomes 0.8. The wave's left margin is already in pixels of
    // the reduced image and is added unshifted.
    quad_transform.anchor_x = (transform_.origin_x >> n) + source.shift_x * 65536;
    quad_transform.anchor_y = transform_.origin_y >> n;
    quad_transform.scale_x = static_cast<std::uint32_t>(transform_.scale_x) << n;
    quad_transform.scale_y = static_cast<std::uint32_t>(transform_.scale_y) << n;
    quad_transform.translate_z = GetFullLogicalPosition().z;
    quad_transform.pitch = transform_.pitch;
    quad_transform.heading = transform_.heading;
    quad_transform.bank = transform_.angle;
    // The remainder keeps the order within 0 to 5 for any stored value.
    quad_transform.order = rotation_order_ % 6;
    quad_transform.distance = GetEffectiveDistance(distance_);
    Quad quad;
    Transform3DQuad(&quad, source.image, quad_transform);
    built = BuildQuadSpans(&spans, &first, &box, quad, GetScreenDescriptor().height) != 0;
  }
  if (!built) {
    quad_spans_.clear();
    quad_first_ = 0;
    SetSize(1, 1);
    return;
  }
  quad_spans_ = std::move(spans);
  quad_first_ = first;
  // The box edges are inclusive, hence the 1 added to each side length.
  SetSize(static_cast<std::uint32_t>(box.right - box.left + 1),
          static_cast<std::uint32_t>(box.bottom - box.top + 1));
  SetPosition(box.left, box.top, false, true);
}

// wave_third_ is the extra width as a 16.16 share of the image. A share of 0x4000, one quarter, on
// 100 pixels gives 125, and the extra 25 is rounded up to 26. The result is even so that each side
// gets the same margin, and the limit is even too and fits a signed 32-bit value.
std::uint32_t CDspObjSprite::GetWaveWidening(std::uint32_t width) const {
  if (!HasWave()) return 0;
  const std::uint64_t wide = ((std::uint64_t{wave_third_} + 0x10000) * width) >> 16;
  const std::uint64_t widen = (wide - width + 1) & ~std::uint64_t{1};
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(widen, 0x7FFFFFFE));
}

}  // namespace kve
