/*
 * Sets up, animates and hit-tests a sprite that draws numbered bitmaps in one of several kinds. A
 * kind setter looks up its bitmaps, runs its checks on local copies, then frees the old kind's
 * buffers and stores the new state, so a refusal leaves the old kind in place. The Setup methods
 * add position, blend and priority after that. For the turned kinds the stored shape, the deltas
 * and the transform parameter are combined by ComputeTransform, and the resulting transform gives
 * the bounding box. Property ids are the numeric way into the same state.
 */
#include "display/objects/dsp_obj_sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/bitmap_lookup.h"
#include "display/objects/transition_curve.h"
#include "graphics/graphic_mngr.h"
#include "graphics/waves/wave_tables.h"

namespace kve {

namespace {

// 180 * 65536, so an angle of 5898240 (90 degrees) times pi over this gives pi / 2.
constexpr double kAngleUnitsPerHalfTurn = 11796480.0;  // 180 degrees in 16.16
constexpr std::uint32_t kFilterTypeCount = 6;
// In 16.16 the allowed range runs from 1/16 (4096 / 65536) to 16 (0x100000 / 65536).
constexpr std::int32_t kPerspectiveFactorMin = 4096;
constexpr std::int32_t kPerspectiveFactorMax = 0x100000;

// Multiplies two 16.16 values. The product is formed in 64 bits before the shift, as 1.5 * 2.0 =
// 0x18000 * 0x20000 would already overflow 32 bits; shifted down it gives 0x30000, or 3.0. The
// shift rounds negative products downward, and the cast keeps only the low 32 bits.
std::int32_t Mul16(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(a * b >> 16);
}

// Where the corners of a bitmap rectangle land relative to the placed centre: the rectangle is
// taken about the transform's origin, scaled, and turned as the affine blit turns it
// (counter-clockwise on the screen).
struct CornerBox {
  // Edges, not pixel indices: max minus min is the width or height.
  double min_x, min_y, max_x, max_y;
};
// Origin and scales are 16.16, the angle 16.16 degrees.
struct Turn {
  std::int32_t origin_x, origin_y, angle, scale_x, scale_y;
};
CornerBox ProjectCorners(const Turn& turn, double left, double top, double right, double bottom) {
  // The screen's y axis points down, so the angle is negated to turn counter-clockwise. At 90
  // degrees the point (1, 0), right of the origin, lands on (0, -1), above it.
  const double a = -(turn.angle * std::numbers::pi / kAngleUnitsPerHalfTurn);
  const double c = std::cos(a), s = std::sin(a);
  const double sx = turn.scale_x / 65536.0, sy = turn.scale_y / 65536.0;
  const double cx = turn.origin_x / 65536.0, cy = turn.origin_y / 65536.0;
  CornerBox box{0, 0, 0, 0};
  // The first corner replaces the zeros in the box. Without this the origin would be counted as a
  // corner, and a rectangle lying wholly to one side of it would get too large a box.
  bool first = true;
  for (const double u : {left, right}) {
    for (const double v : {top, bottom}) {
      // The order matters: the offset from the origin is scaled along the bitmap's own axes first
      // and turned afterwards.
      const double px = (u - cx) * sx, py = (v - cy) * sy;
      const double x = c * px - s * py, y = s * px + c * py;
      box.min_x = first ? x : std::min(box.min_x, x);
      box.max_x = first ? x : std::max(box.max_x, x);
      box.min_y = first ? y : std::min(box.min_y, y);
      box.max_y = first ? y : std::max(box.max_y, y);
      first = false;
    }
  }
  return box;
}

// The small tolerance absorbs the error of sine and cosine: 99.9999999 rounds down to 100 rather
// than 99, and in RoundUp 100.0000001 gives 100 rather than 101.
double RoundDown(double value) { return std::floor(value + 1e-6); }
double RoundUp(double value) { return std::ceil(value - 1e-6); }

}  // namespace

bool CDspObjSprite::FindBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp) {
  return FindStampedBitmap(bitmap, image, stamp);
}

CDspObjSprite::CDspObjSprite(std::uint32_t serial, std::uint32_t use_projection_centre)
    : CDspObj(kObjectSprite, serial, use_projection_centre) {}

CDspObjSprite::~CDspObjSprite() {
  Unlink();
  FreeKindBuffers();
}

// Clears both directions of the mask link, the sprite that masks this one and the sprite this one
// masks. The destructor relies on it so that neither partner keeps a pointer to a sprite that is
// gone.
void CDspObjSprite::Unlink() {
  if (mask_sprite_ != nullptr) SetMaskSprite(nullptr);
  if (masked_sprite_ != nullptr) ReleaseMaskedSprite();
}

// Kind setters must call this only after their last check, since what it drops cannot be brought
// back for a refusal. It also resets the placement fraction and quad line, which belong to the old
// kind.
void CDspObjSprite::FreeKindBuffers() {
  FreeImage(&wipe_mask_);
  ripple_offsets_.clear();
  // Clearing a vector keeps its capacity, so the shrink is what asks for the memory to be given
  // back.
  ripple_offsets_.shrink_to_fit();
  ripple_count_ = 0;
  FreeReductions();
  FreeCrossFadeCache();
  FreeWaveImage();
  quad_spans_.clear();
  quad_spans_.shrink_to_fit();
  quad_first_ = 0;
  fraction_ = {};
}

// Builds a fresh set from the zero defaults and copies over only what survives, so a delta added
// to the struct later is cleared unless it is named here.
CDspObjSprite::Deltas CDspObjSprite::ClearedDeltas(const Deltas& deltas, bool keep_quad_deltas) {
  Deltas out;
  out.curve = deltas.curve;
  if (keep_quad_deltas) {
    out.pitch = deltas.pitch;
    out.heading = deltas.heading;
    out.bank = deltas.bank;
  }
  return out;
}

// Kind setters.

std::uint32_t CDspObjSprite::SetPlainKind(std::int32_t bitmap) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindBitmap(bitmap, &image, &stamp)) return kSpriteBitmapEmpty;
  // From here on nothing can fail; the same dividing line runs through each of the kind setters
  // below.
  FreeKindBuffers();
  kind_ = kSpritePlain;
  bitmap1_ = bitmap;
  stamp1_ = stamp;
  bitmap2_ = -1;
  drive_ = kDriveNone;
  SetSize(image.width, image.height);
  return 0;
}

std::uint32_t CDspObjSprite::SetPairKind(std::int32_t bitmap1, std::int32_t bitmap2,
                                         std::uint32_t fade, std::int32_t drive) {
  ImageDescriptor first, second;
  std::uint32_t stamp1 = 0, stamp2 = 0;
  if (!FindBitmap(bitmap1, &first, &stamp1)) return kSpriteBitmapEmpty;
  if (!FindBitmap(bitmap2, &second, &stamp2)) return kSpriteSecondEmpty;
  // The sprite gets one size for both bitmaps, so a pair of unequal size is refused instead of
  // clipped.
  if (first.width != second.width || first.height != second.height) return kSpriteSizesDiffer;
  FreeKindBuffers();
  kind_ = kSpritePair;
  bitmap1_ = bitmap1;
  stamp1_ = stamp1;
  bitmap2_ = bitmap2;
  stamp2_ = stamp2;
  // Fade levels run from 0 to 256, and larger values count as 256.
  fade_ = std::min<std::uint32_t>(fade, 256);
  drive_ = drive;
  SetSize(first.width, first.height);
  return 0;
}

std::uint32_t CDspObjSprite::SetTransformedKind(std::int32_t bitmap, std::int32_t centre_x,
                                                std::int32_t centre_y, std::int32_t angle,
                                                std::int32_t scale_x, std::int32_t scale_y,
                                                std::uint32_t interpolate) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindBitmap(bitmap, &image, &stamp)) return kSpriteBitmapEmpty;
  // Works on a copy, so that shape_ still holds the old geometry if the bounds are refused. Fields
  // not assigned below, such as pitch and heading, carry over.
  Shape shape = shape_;
  // Whole pixels become 16.16. The shift is done on the unsigned value, and a negative centre
  // survives it: -3 becomes 0xFFFD0000, which is -3.0.
  shape.centre_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(centre_x) << 16);
  shape.centre_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(centre_y) << 16);
  shape.angle = angle;
  shape.scale_x = scale_x;
  shape.scale_y = scale_y;
  shape.second_scale_x = kUnitScale16;
  shape.second_scale_y = kUnitScale16;
  shape.separate_scales = 0;
  // The box is judged at the current transform parameter with the current deltas, not at the
  // resting shape. A caller that wants other deltas must set them beforehand, as SetupTransformed
  // does.
  const Transform transform = ComputeTransform(shape, deltas_, kSpriteTransformed);
  Bounds bounds;
  if (!CalcRotatedBounds(image, 0, transform, &bounds)) return kSpriteBoundsTooSmall;
  FreeKindBuffers();
  kind_ = kSpriteTransformed;
  bitmap1_ = bitmap;
  stamp1_ = stamp;
  bitmap2_ = -1;
  shape_ = shape;
  interpolate_ = interpolate;
  drive_ = kDriveNone;
  transform_ = transform;
  bounds_ = bounds;
  // The object's size is that of the turned box, not of the bitmap, and must follow bounds_
  // whenever that changes.
  SetSize(bounds.width, bounds.height);
  return 0;
}

std::uint32_t CDspObjSprite::SetWipeKind(std::int32_t bitmap, std::int32_t mask) {
  ImageDescriptor image, mask_image;
  std::uint32_t stamp = 0, mask_stamp = 0;
  if (!FindBitmap(bitmap, &image, &stamp)) return kSpriteBitmapEmpty;
  if (!FindBitmap(mask, &mask_image, &mask_stamp)) return kSpriteSecondEmpty;
  if (mask_image.format != kPixel8) return kSpriteBadFormat;
  // The sprite keeps its own copy of the mask at the bitmap's size, which is why no stamp is
  // stored for the mask. It is filled before FreeKindBuffers, which releases the previous
  // wipe_mask_.
  ImageDescriptor copy;
  if (AllocImage(&copy, image.width, image.height, kPixel8) == 0) return kSpriteBitmapEmpty;
  // Cleared first so that any pixels the copied rows do not reach hold zero instead of leftover
  // memory.
  ClearRect(copy, nullptr);
  CopyRows(copy, mask_image);
  FreeKindBuffers();
  kind_ = kSpriteWipe;
  bitmap1_ = bitmap;
  stamp1_ = stamp;
  bitmap2_ = -1;
  drive_ = kDriveNone;
  wipe_mask_ = copy;
  SetSize(image.width, image.height);
  return 0;
}

// Fills a local vector and hands it over only on success. A caller may therefore pass its live
// offsets, as SetEffectLevel does, and still has the old ones after a failure.
std::uint32_t CDspObjSprite::ReadRippleOffsets(std::uint32_t slot, std::int32_t start,
                                               std::uint32_t count, std::uint32_t level,
                                               std::vector<std::uint32_t>* out) {
  constexpr std::uint32_t kWindowDoesNotFit = 18;
  // The count is widened before the multiplication: 0x40000000 * 4 would wrap to 0 in 32 bits and
  // leave a buffer too small for the read.
  std::vector<std::uint32_t> offsets(std::size_t{count} * 4);
  const std::uint32_t code =
      ReadWaveOffsets(offsets.data(), slot, start, static_cast<std::int32_t>(level), count);
  if (code == kWindowDoesNotFit) return kSpriteOffsetsDoNotFit;
  if (code != 0) return kSpriteWaveTableUnusable;
  *out = std::move(offsets);
  return 0;
}

std::uint32_t CDspObjSprite::SetRippleKind(std::int32_t bitmap, std::int32_t map,
                                           std::uint32_t count, std::uint32_t slot,
                                           std::uint32_t level) {
  ImageDescriptor image, map_image;
  std::uint32_t stamp = 0, map_stamp = 0;
  if (!FindBitmap(bitmap, &image, &stamp)) return kSpriteBitmapEmpty;
  if (image.width == 0 || image.height == 0) return kSpriteBadFormat;
  if (!FindBitmap(map, &map_image, &map_stamp)) return kSpriteMapEmpty;
  // The map must match the bitmap in both dimensions, so that each bitmap pixel has its own map
  // entry.
  if (map_image.format != kPixelVectorDistance || map_image.width != image.width ||
      map_image.height != image.height)
    return kSpriteMapUnfit;
  if (count == 0) return kSpriteCountZero;
  std::vector<std::uint32_t> offsets;
  // This read can fail, so it belongs with the checks, ahead of FreeKindBuffers.
  if (const std::uint32_t code = ReadRippleOffsets(slot, 0, count, level, &offsets); code != 0)
    return code;
  FreeKindBuffers();
  kind_ = kSpriteRipple;
  bitmap1_ = bitmap;
  stamp1_ = stamp;
  bitmap2_ = -1;
  drive_ = kDriveNone;
  // Unlike the wipe mask, the map is not copied; its number and stamp are kept as for the bitmap.
  ripple_map_ = map;
  ripple_map_stamp_ = map_stamp;
  ripple_count_ = count;
  ripple_slot_ = slot;
  ripple_start_ = 0;
  ripple_offsets_ = std::move(offsets);
  SetSize(image.width, image.height);
  // Must come last: with no drive set, a ripple's SetEffectLevel reads the offsets again through
  // the slot, start and count stored above.
  SetEffectLevel(level);
  return 0;
}

std::uint32_t CDspObjSprite::SetRippleStart(std::int32_t start, std::uint32_t level) {
  if (kind_ != kSpriteRipple) return 0;
  // Valid levels end at 256, so a larger value means "keep the current level".
  const std::uint32_t use = level > 256 ? CDspObj::GetEffectLevel() : level;
  std::vector<std::uint32_t> offsets;
  // This read only finds out whether the new start is usable. Its result is dropped, and
  // SetEffectLevel below fills the live offsets.
  if (const std::uint32_t code =
          ReadRippleOffsets(ripple_slot_, start, ripple_count_, use, &offsets);
      code != 0)
    return code;
  // Stored before SetEffectLevel, which reads from ripple_start_ and would otherwise fetch the old
  // window again.
  ripple_start_ = start;
  SetEffectLevel(use);
  return 0;
}

// Set-ups.

std::uint32_t CDspObjSprite::SetupPlain(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                        std::uint32_t mode, std::uint32_t level,
                                        std::uint32_t priority) {
  if (const std::uint32_t code = SetPlainKind(bitmap); code != 0) return code;
  MoveTo(x, y);
  SetEffectMode(mode);
  // The base method is named outright to bypass this class's override, which may redirect the
  // level to the fade.
  CDspObj::SetEffectLevel(level);
  SetPriority(priority);
  return 0;
}

std::uint32_t CDspObjSprite::SetupPair(std::int32_t x, std::int32_t y, std::int32_t bitmap1,
                                       std::int32_t bitmap2, std::uint32_t fade,
                                       std::uint32_t level, std::uint32_t priority,
                                       std::int32_t drive) {
  if (const std::uint32_t code = SetPairKind(bitmap1, bitmap2, fade, drive); code != 0) return code;
  MoveTo(x, y);
  SetEffectMode(1);
  // With kDriveBoth the override would overwrite the fade just set: a fade of 64 and a level of
  // 200 would end as 200 for both. The base call keeps them apart.
  CDspObj::SetEffectLevel(level);
  SetPriority(priority);
  return 0;
}

std::uint32_t CDspObjSprite::SetupTransformed(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                              std::int32_t centre_x, std::int32_t centre_y,
                                              std::int32_t angle, std::int32_t scale_x,
                                              std::int32_t scale_y, std::uint32_t interpolate,
                                              std::uint32_t mode, std::uint32_t level,
                                              std::uint32_t priority) {
  // The deltas are cleared before the bounds are computed; a refusal puts them back.
  const Deltas old_deltas = deltas_;
  // The quad's angle deltas are kept and do no harm here, because ComputeTransform reads them only
  // for the quad kind.
  deltas_ = ClearedDeltas(deltas_, true);
  const std::uint32_t code =
      SetTransformedKind(bitmap, centre_x, centre_y, angle, scale_x, scale_y, interpolate);
  if (code != 0) {
    deltas_ = old_deltas;
    return code;
  }
  MoveTo(x, y);
  SetEffectMode(mode);
  CDspObj::SetEffectLevel(level);
  SetPriority(priority);
  return 0;
}

std::uint32_t CDspObjSprite::SetupWipe(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                       std::int32_t mask, std::uint32_t softness,
                                       std::uint32_t threshold, std::uint32_t mode,
                                       std::uint32_t level, std::uint32_t priority) {
  if (const std::uint32_t code = SetWipeKind(bitmap, mask); code != 0) return code;
  MoveTo(x, y);
  wipe_softness_ = softness;
  // The threshold is held in the transform parameter, so changing that parameter later moves the
  // wipe along.
  SetTransformParamInt(threshold);
  SetEffectMode(mode);
  CDspObj::SetEffectLevel(level);
  SetPriority(priority);
  return 0;
}

std::uint32_t CDspObjSprite::SetupRipple(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                         std::int32_t map, std::uint32_t count, std::uint32_t slot,
                                         std::uint32_t level, std::uint32_t transparency,
                                         std::uint32_t priority) {
  // The kind setter has already stored the effect level, hence no level call below; transparency
  // is set separately.
  if (const std::uint32_t code = SetRippleKind(bitmap, map, count, slot, level); code != 0)
    return code;
  MoveTo(x, y);
  SetEffectMode(1);
  SetTransparency(transparency);
  SetPriority(priority);
  return 0;
}

// Runs the kind's setter again with the stored values. Centres are stored in 16.16 while the
// setters take whole pixels, hence the shifts. A refused bitmap leaves the old one showing.
std::uint32_t CDspObjSprite::ChangeBitmap(std::int32_t bitmap) {
  switch (kind_) {
    case kSpritePlain:
      return SetPlainKind(bitmap);
    case kSpriteTransformed:
      return SetTransformedKind(bitmap, shape_.centre_x >> 16, shape_.centre_y >> 16, shape_.angle,
                                shape_.scale_x, shape_.scale_y, interpolate_);
    case kSpriteLogical:
      return SetLogicalKind(bitmap, -1, 0, kDriveNone, shape_.centre_x >> 16, shape_.centre_y >> 16,
                            shape_.angle, distance_, positioning_, interpolate_);
    case kSpriteQuad:
      return SetQuadKind(bitmap, -1, 0, kDriveNone, shape_.centre_x >> 16, shape_.centre_y >> 16,
                         shape_.pitch, shape_.heading, shape_.angle, rotation_order_, distance_,
                         positioning_, interpolate_);
    default:
      return 0;
  }
}

// Transform.

CDspObjSprite::Transform CDspObjSprite::ComputeTransform(const Shape& shape, const Deltas& deltas,
                                                         std::uint32_t kind) const {
  const std::int64_t raw = GetTransformParamRaw(1);
  // The raw parameter has 24 fraction bits, so 0x800000 is 0.5. Centre and scale deltas follow it
  // linearly, while the angles follow the curve value c.
  const double t = static_cast<double>(raw) / 16777216.0;
  const double c = CalcTransitionCurve(static_cast<std::uint32_t>(raw), deltas.curve) / 65536.0;
  auto turned = [c](std::int32_t angle, std::int32_t delta) {
    return angle + static_cast<std::int32_t>(std::lround(c * delta));
  };
  Transform out;
  // raw is 64 bits wide, which keeps the product from overflowing. Halfway, a centre delta of
  // 0x20000 (2.0) adds 0x20000 * 0x800000 >> 24 = 0x10000, or one pixel.
  out.origin_x = shape.centre_x + static_cast<std::int32_t>(deltas.centre_x * raw >> 24);
  out.origin_y = shape.centre_y + static_cast<std::int32_t>(deltas.centre_y * raw >> 24);
  // A quad's third angle is driven by the bank delta; the other kinds use the plain angle delta
  // and leave pitch and heading at 0.
  if (kind == kSpriteQuad) {
    out.angle = turned(shape.angle, deltas.bank);
    out.pitch = turned(shape.pitch, deltas.pitch);
    out.heading = turned(shape.heading, deltas.heading);
  } else {
    out.angle = turned(shape.angle, deltas.angle);
  }
  auto at = [t](std::int32_t base, std::int32_t delta) {
    return static_cast<std::int64_t>(std::llround(base + delta * t));
  };
  // With a shared second scale, the scale deltas act on the first scale and the zoom on the
  // second. A first scale of 1.0 growing by 1.0 and a second of 1.0 with zoom 1.0 give 1.5 * 1.5 =
  // 2.25 halfway.
  if (shape.separate_scales == 0) {
    out.scale_x = Mul16(at(shape.scale_x, deltas.scale_x), at(shape.second_scale_x, deltas.zoom));
    out.scale_y = Mul16(at(shape.scale_y, deltas.scale_y), at(shape.second_scale_y, deltas.zoom));
  } else {
    // With separate scales both deltas act on the second scale, and the first is a fixed factor.
    // The numbers above would give (1.0 + 2.0 * 0.5) * 1.0 = 2.0 halfway.
    out.scale_x = Mul16(at(shape.second_scale_x, deltas.scale_x + deltas.zoom), shape.scale_x);
    out.scale_y = Mul16(at(shape.second_scale_y, deltas.scale_y + deltas.zoom), shape.scale_y);
  }
  return out;
}

// Measures the turned box and finds the centre inside it. A 100 by 50 bitmap about (50, 25),
// turned 90 degrees at unit scale, spans -25 to 25 across and -50 to 50 down: width 50, height
// 100, offsets 25 and 50. On false the output is left untouched.
bool CDspObjSprite::CalcRotatedBounds(const ImageDescriptor& bitmap, std::uint32_t widen,
                                      const Transform& transform, Bounds* bounds) {
  const double half = widen / 2.0;
  const CornerBox box = ProjectCorners({transform.origin_x, transform.origin_y, transform.angle,
                                        transform.scale_x, transform.scale_y},
                                       -half, 0, bitmap.width + half, bitmap.height);
  // Rounding noise of the turn must not widen an exact box by a pixel.
  const double left = RoundDown(box.min_x), top = RoundDown(box.min_y);
  const double width = RoundUp(box.max_x) - left, height = RoundUp(box.max_y) - top;
  if (!(width >= 2 && height >= 2) || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  bounds->width = static_cast<std::uint32_t>(width);
  bounds->height = static_cast<std::uint32_t>(height);
  bounds->offset_x = static_cast<std::int32_t>(-left);
  bounds->offset_y = static_cast<std::int32_t>(-top);
  return true;
}

// Takes and returns inclusive rectangles. The 1 added to right and bottom turns pixel indices into
// edges for the projection, and the 1 taken off at the end turns them back: columns 0 to 9 become
// edges 0 to 10, and at unit scale with the centre at 100 and origin 0 they cover 100 to 109.
PixelRect CDspObjSprite::GetLogicalAreaRect(const PixelRect& area) const {
  // A wave moves each row sideways by up to half its widening.
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  const double half =
      FindBitmap(bitmap1_, &image, &stamp) ? GetWaveWidening(image.width) / 2.0 : 0.0;
  const CornerBox box =
      ProjectCorners({transform_.origin_x, transform_.origin_y, transform_.angle,
                      transform_.scale_x, transform_.scale_y},
                     area.left - half, area.top, area.right + 1 + half, area.bottom + 1);
  ScreenPoint at;
  GetAbsolutePosition(&at);
  // The box position plus the offset is the centre on the screen; the fraction adds the part of a
  // pixel lost when it was placed.
  const double x = at.x + bounds_.offset_x + fraction_.x / 65536.0;
  const double y = at.y + bounds_.offset_y + fraction_.y / 65536.0;
  // Converting a double that does not fit to an integer is undefined, so huge scales are limited
  // first.
  auto clamp = [](double value) { return std::clamp(value, -1e9, 1e9); };
  return {static_cast<std::int32_t>(clamp(RoundDown(box.min_x + x))),
          static_cast<std::int32_t>(clamp(RoundDown(box.min_y + y))),
          static_cast<std::int32_t>(clamp(RoundUp(box.max_x + x) - 1)),
          static_cast<std::int32_t>(clamp(RoundUp(box.max_y + y) - 1))};
}

void CDspObjSprite::UpdateTransform() {
  if (kind_ != kSpriteTransformed) return;
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindBitmap(bitmap1_, &image, &stamp)) return;
  const Transform transform = GetCurrentTransform();
  Bounds bounds;
  if (!CalcRotatedBounds(image, 0, transform, &bounds)) return;
  // Transform, bounds and size are replaced together or not at all, so they always describe the
  // same picture.
  transform_ = transform;
  bounds_ = bounds;
  SetSize(bounds.width, bounds.height);
}

void CDspObjSprite::SetAngle(std::int32_t angle) {
  if (kind_ != kSpriteTransformed && !IsProjected()) return;
  shape_.angle = angle;
  if (kind_ == kSpriteTransformed) {
    UpdateTransform();
  } else {
    RefreshProjected(false);
  }
}

// Levels and parameter.

void CDspObjSprite::SetEffectLevel(std::uint32_t level) {
  // The result is ignored on purpose of the contract above: a failed read leaves the old offsets
  // in use while the level still changes.
  if (drive_ == kDriveNone && kind_ == kSpriteRipple)
    ReadRippleOffsets(ripple_slot_, ripple_start_, ripple_count_, level, &ripple_offsets_);
  switch (drive_) {
    case kDriveNone:
    case kDriveLevel:
    case kDriveParameter:
      CDspObj::SetEffectLevel(level);
      break;
    case kDriveCrossFade:
    case kDriveBoth:
      // Only these two drives send the level to the fade, and kDriveBoth sends it to the blend as
      // well.
      fade_ = std::min<std::uint32_t>(level, 256);
      if (drive_ == kDriveBoth) CDspObj::SetEffectLevel(level);
      if (IsProjected()) {
        // The cached images contain the fade, so they are refreshed here, the cross-fade before
        // the wave image that shows it.
        UpdateCrossFadeCache(false);
        BuildWaveImage(false);
      }
      break;
    default:
      break;
  }
}

// Answers from the value that SetEffectLevel writes under the current drive, so a level set and
// read back agree, apart from the limit of 256.
std::uint32_t CDspObjSprite::GetEffectLevel() const {
  return drive_ == kDriveCrossFade ? fade_ : CDspObj::GetEffectLevel();
}

void CDspObjSprite::SetTransformParam(std::uint32_t kind, std::uint32_t value) {
  // The base must store the value first, because the fade and the transforms below read it back.
  // The fade in turn must be set before RefreshProjected, which renews the cross-fade.
  CDspObj::SetTransformParam(kind, value);
  const bool fades = kind_ == kSpritePair || IsProjected();
  if (fades && drive_ == kDriveParameter) fade_ = std::min<std::uint32_t>(GetTransformParam(), 256);
  if (kind_ == kSpriteTransformed) {
    UpdateTransform();
  } else if (IsProjected()) {
    RefreshProjected(false);
  }
}

// Masks.

std::uint32_t CDspObjSprite::SetMaskSprite(CDspObjSprite* mask) {
  if (mask == nullptr) {
    if (mask_sprite_ == nullptr) return kSpriteNoMaskSprite;
    // The partner's side is cleared while the pointer to it is still held. Both sprites are
    // redrawn, since each looks different once the link is gone.
    mask_sprite_->masked_sprite_ = nullptr;
    mask_sprite_->masked_sprite_serial_ = 0;
    mask_sprite_->Invalidate();
    mask_sprite_ = nullptr;
    Invalidate();
    return 0;
  }
  // A sprite has a mask sprite or a screen mask, never both; SetScreenMask keeps the same rule
  // from its side.
  SetScreenMask(-1);
  if (mask_sprite_ != nullptr) return kSpriteStillMasked;
  if (mask->masked_sprite_ != nullptr) return kSpriteMaskInUse;
  mask->masked_sprite_ = this;
  mask->masked_sprite_serial_ = GetSerial();
  mask_sprite_ = mask;
  mask->Invalidate();
  Invalidate();
  return 0;
}

std::uint32_t CDspObjSprite::ReleaseMaskedSprite() {
  // The link counts only if both sides agree: the serial must match and the other sprite must name
  // this one as its mask.
  if (masked_sprite_ == nullptr || masked_sprite_->GetSerial() != masked_sprite_serial_ ||
      masked_sprite_->mask_sprite_ != this)
    return kSpriteMasksNothing;
  return masked_sprite_->SetMaskSprite(nullptr);
}

std::uint32_t CDspObjSprite::SetScreenMask(std::int32_t bitmap) {
  if (bitmap == -1) {
    if (screen_mask_ != -1) Invalidate();
    screen_mask_ = -1;
    return 0;
  }
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindBitmap(bitmap, &image, &stamp)) return kSpriteBitmapEmpty;
  if (image.format != kPixel32 && image.format != kPixel8) return kSpriteBadFormat;
  if (mask_sprite_ != nullptr) SetMaskSprite(nullptr);
  screen_mask_ = bitmap;
  screen_mask_stamp_ = stamp;
  Invalidate();
  return 0;
}

std::uint32_t CDspObjSprite::InvalidateArea(const PixelRect* area) {
  // In these kinds a change in the bitmap maps to one known rectangle on the screen. The others
  // redraw as a whole, and the answer is then 0 because no single rectangle was marked.
  const bool by_area = kind_ == kSpritePlain || kind_ == kSpritePair || kind_ == kSpriteWipe ||
                       kind_ == kSpriteLogical;
  if (!by_area || area == nullptr) {
    if (IsProjected()) {
      BuildReductions();
      RefreshProjected(true);
    }
    Invalidate();
    return 0;
  }
  PixelRect rect = *area;
  if (kind_ == kSpriteLogical) {
    ImageDescriptor image;
    std::uint32_t stamp = 0;
    if (!FindBitmap(bitmap1_, &image, &stamp)) return 0;
    PixelRect whole;
    RectFromDescriptor(&whole, image);
    if (IntersectPixelRect(&rect, whole) == 0) return 0;
    // The derived images are renewed from the source outward: reductions, then the cross-fade,
    // then the wave image. This uses the area in bitmap pixels, so it must precede the conversion
    // to screen pixels below.
    UpdateReductions(rect);
    UpdateCrossFadeCache(true);
    BuildWaveImage(true);
    rect = GetLogicalAreaRect(rect);
    if (IntersectPixelRect(&rect, GetScreenRect(nullptr)) == 0 || GetManager() == nullptr) return 0;
  } else {
    if (IntersectPixelRect(&rect, GetLocalRect()) == 0 || GetManager() == nullptr) return 0;
    ScreenPoint at;
    GetAbsolutePosition(&at);
    // The rectangle was clipped in the sprite's own coordinates and is moved to the screen only
    // now.
    OffsetPixelRect(&rect, at.x, at.y);
  }
  GetManager()->InvalidateRect(GetSortKey(), rect);
  return 1;
}

bool CDspObjSprite::SetFilterPass(std::uint32_t index, std::uint32_t type, std::uint32_t colour,
                                  std::uint32_t level) {
  if (index >= kFilterPassCount || type >= kFilterTypeCount) return false;
  passes_[index] = {type, colour, level};
  Invalidate();
  return true;
}

// Properties.

std::uint32_t CDspObjSprite::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  const auto ia = static_cast<std::int32_t>(a), ib = static_cast<std::int32_t>(b);
  // Ids 64 to 131 reach the kinds with a centre and scales; the others answer 0 unchanged.
  const bool turns = kind_ == kSpriteTransformed || IsProjected();
  const bool quad = kind_ == kSpriteQuad;
  switch (id) {
    case 16:
      return ChangeBitmap(ia) == 0 ? kPropertyDone : kPropertyRefused;
    case 17:
      // One word packs the pass: for a = 0x00800203 the index is 3, the type 2 and the level 128;
      // b is the colour.
      return SetFilterPass(a & 0xFF, (a >> 8) & 0xFF, b, a >> 16) ? kPropertyDone
                                                                  : kPropertyRefused;
    case 40:
      // The comparison is signed, so values from 0x80000000 up count as negative and are refused.
      if (ia < kPerspectiveFactorMin || ia > kPerspectiveFactorMax || ib < kPerspectiveFactorMin ||
          ib > kPerspectiveFactorMax)
        return kPropertyRefused;
      perspective_factor_x_ = ia;
      perspective_factor_y_ = ib;
      return kPropertyDone;
    case 64:
      if (turns) {
        // Only stored. The centre, and likewise the pitch, heading and delta properties below,
        // shows once something recomputes the transform, such as the angle, the second scale or
        // the transform parameter.
        shape_.centre_x = static_cast<std::int32_t>(a << 16);
        shape_.centre_y = static_cast<std::int32_t>(b << 16);
      }
      return kPropertyDone;
    case 65:
      SetAngle(ia);
      return kPropertyDone;
    case 66:
      if (turns) {
        // A zero b means one scale for both axes: a = 0x20000 with b = 0 stores 2.0 twice and
        // leaves the scales shared. A zero a becomes 1, the smallest step, so no second scale is
        // stored as 0.
        shape_.second_scale_x = ia != 0 ? ia : 1;
        shape_.second_scale_y = ib != 0 ? ib : shape_.second_scale_x;
        shape_.separate_scales = ib != 0 ? 1 : 0;
        if (kind_ == kSpriteTransformed) {
          UpdateTransform();
        } else {
          RefreshProjected(false);
        }
      }
      return kPropertyDone;
    case 67:
      if (quad) {
        shape_.pitch = ia;
        shape_.heading = ib;
      }
      return kPropertyDone;
    case 96:
      SetWave(a >> 16, a & 0xFFFF, b);
      return kPropertyDone;
    case 128:
      if (turns) {
        deltas_.centre_x = ia;
        deltas_.centre_y = ib;
      }
      return kPropertyDone;
    case 129:
      if (turns) {
        (quad ? deltas_.bank : deltas_.angle) = ia;
        deltas_.zoom = ib;
      }
      return kPropertyDone;
    case 130:
      if (turns) {
        deltas_.scale_x = ia;
        deltas_.scale_y = ib;
      }
      return kPropertyDone;
    case 131:
      if (quad) {
        deltas_.pitch = ia;
        deltas_.heading = ib;
      }
      return kPropertyDone;
    case 143:
      deltas_.curve = a;
      return kPropertyDone;
    case 256:
      // Sprites of another kind ignore the call and still report success.
      return SetRippleStart(ia, b) == 0 ? kPropertyDone : kPropertyRefused;
    default:
      return CDspObj::SetProperty(id, a, b);
  }
}

std::uint32_t CDspObjSprite::GetProperty(std::uint32_t id, PropertyValues& values) const {
  const bool bounded = kind_ == kSpriteTransformed || IsProjected();
  switch (id) {
    case 16:
      values[0] = static_cast<std::uint32_t>(bitmap1_);
      return kPropertyDone;
    case 65:
      if (!bounded) return kPropertyUnknown;
      values[0] = static_cast<std::uint32_t>(shape_.angle);
      return kPropertyDone;
    case 0x10000000:
      if (!IsProjected()) return CDspObj::GetProperty(id, values);
      values[0] = static_cast<std::uint32_t>(transform_.origin_x);
      values[1] = static_cast<std::uint32_t>(transform_.origin_y);
      values[2] = static_cast<std::uint32_t>(transform_.angle);
      values[3] = static_cast<std::uint32_t>(transform_.scale_x);
      values[4] = static_cast<std::uint32_t>(transform_.scale_y);
      return kPropertyDone;
    case 0x10000100: {
      ImageDescriptor image;
      std::uint32_t stamp = 0;
      // A missing bitmap is reported with size 0, while the turned kinds still report their stored
      // box.
      if (!FindBitmap(bitmap1_, &image, &stamp)) image = {};
      values[0] = image.width;
      values[1] = image.height;
      values[2] = bounded ? bounds_.width : image.width;
      values[3] = bounded ? bounds_.height : image.height;
      return kPropertyDone;
    }
    default:
      return CDspObj::GetProperty(id, values);
  }
}

std::uint32_t CDspObjSprite::HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const {
  // These two kinds are never hit, whatever the point.
  if (kind_ == kSpriteTransformed || kind_ == kSpriteQuad) return 0;
  if (kind_ != kSpriteLogical) return CDspObj::HitTest(x, y, check_bounds);
  // Back through the turn and scale into bitmap pixels, y counted upward from the centre.
  const double a = -(transform_.angle * std::numbers::pi / kAngleUnitsPerHalfTurn);
  const double c = std::cos(a), s = std::sin(a);
  // Relative to the centre. In a 100 by 50 bitmap about (50, 25) turned 90 degrees, with offsets
  // 25 and 50, the point (25, 10) gives dx 0 and dy 40, which leads back to u = 90, v = 25.
  const double dx = x - bounds_.offset_x, dy = bounds_.offset_y - y;
  // Both scales are divisors below, and an image scaled to nothing cannot be hit.
  if (transform_.scale_x == 0 || transform_.scale_y == 0) return 0;
  const double u =
      transform_.origin_x / 65536.0 - (dx * c - dy * s) * -65536.0 / transform_.scale_x;
  const double v = transform_.origin_y / 65536.0 - (dx * s + dy * c) * 65536.0 / transform_.scale_y;
  // Tiny scales can push the result beyond the integer range, where the casts below would be
  // undefined.
  if (!(std::abs(u) < 0x7FFFFFFF && std::abs(v) < 0x7FFFFFFF)) return 0;
  // Floor, not truncation: -0.5 must become pixel -1, outside the bitmap, and not pixel 0.
  return CDspObj::HitTest(static_cast<std::int32_t>(std::floor(u)),
                          static_cast<std::int32_t>(std::floor(v)), false);
}

bool CDspObjSprite::UsesLogicalCoordinates() const { return IsProjected(); }

}  // namespace kve
