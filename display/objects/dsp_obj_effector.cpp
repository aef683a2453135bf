/*
 * Alters the picture already drawn beneath it: by a blur, a displacement through vector maps, a
 * ripple, a stretch with rotation, or a blend with the previous frame. A kind setter checks its
 * arguments, stores them and selects the kind. Ripple offsets and the stretch transform are worked
 * out when the level or transform parameter is set, so Render merely reads them. Render uses one
 * screen-sized buffer, copy_, either as the source picture for displacing and stretching or as the
 * previous frame for the afterimage, and SyncToScreenSize keeps it matched to the screen.
 * Effectors also form a list that the two closing functions search.
 */
#include "display/objects/dsp_obj_effector.h"

#include <algorithm>

#include "display/objects/bitmap_lookup.h"
#include "display/objects/transition_curve.h"
#include "graphics/compose.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/graphic_mngr.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/waves/wave_tables.h"

namespace kve {
namespace {

// Head of a list threaded through next_, newest first. Nothing locks it, so effectors must not be
// made or destroyed while another thread walks it.
CDspObjEffector* first_effector = nullptr;

constexpr std::uint32_t kPropertyCentreDeltas = 128;
constexpr std::uint32_t kPropertyAngleDelta = 129;
constexpr std::uint32_t kPropertyScaleDeltas = 130;
constexpr std::uint32_t kPropertyDeltaCurve = 143;
constexpr std::uint32_t kPropertyInterpolate = 255;
constexpr std::uint32_t kPropertyRippleStart = 256;
constexpr std::uint32_t kMaxGradientType = 5;
constexpr std::uint32_t kMaxLevel = 256;
constexpr std::uint32_t kWindowDoesNotFit = 18;

// Keeps the low 32 bits, so a result too large for 32 bits wraps: 0x80000000 becomes -2147483648.
std::int32_t Wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The view's size at the top-left of a buffer at least as large.
ImageDescriptor TopLeftPart(const ImageDescriptor& buffer, const ImageDescriptor& view) {
  // The part shares the buffer's pixels, so writing to it writes to the buffer. The rectangle is
  // inclusive: a 640 x 480 view asks for {0, 0, 639, 479}.
  ImageDescriptor part = buffer;
  ClipDescriptorToRect(&part, {0, 0, static_cast<std::int32_t>(view.width) - 1,
                               static_cast<std::int32_t>(view.height) - 1});
  return part;
}

}  // namespace

CDspObjEffector::CDspObjEffector(std::uint32_t serial) : CDspObj(kObjectEffector, serial, 1) {
  next_ = first_effector;
  first_effector = this;
  SyncToScreenSize();
  SetGradientKind(0, 0, 0);
}

CDspObjEffector::~CDspObjEffector() {
  // Walking the links rather than the objects lets the head and a middle entry be unlinked the
  // same way.
  for (CDspObjEffector** link = &first_effector; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void CDspObjEffector::Become(std::uint32_t kind, std::uint32_t level, std::uint32_t priority) {
  // Only a ripple uses the offsets, so every other kind gives their memory back.
  if (kind != kKindRipple) {
    offsets_.clear();
    offsets_.shrink_to_fit();
    offset_count_ = 0;
  }
  // The kind must be set before the level: SetEffectLevel looks at kind_ to decide whether to read
  // the ripple offsets. For the same reason SetRippleKind stores its slot, count and start before
  // calling here.
  kind_ = kind;
  SetEffectLevel(level);
  SetPriority(priority);
}

// Returns 0, `missing` when the bitmap is not found, or `missing` + 2 when its format is wrong or
// it is smaller than the screen. A first map thus fails with 0x80000001 or 0x80000003, a second
// with 0x80000002 or 0x80000004.
std::uint32_t CDspObjEffector::CheckVectorMap(std::int32_t map, std::uint32_t missing,
                                              std::uint32_t* stamp) {
  ImageDescriptor image;
  if (!FindStampedBitmap(map, &image, stamp)) return missing;
  const ImageDescriptor screen = GetScreenDescriptor();
  if (image.format != kPixelVector || image.width < screen.width || image.height < screen.height)
    return missing + 2;
  return 0;
}

std::uint32_t CDspObjEffector::SetVectorMapKind(std::int32_t map, std::int32_t second_map,
                                                std::uint32_t level, std::uint32_t interpolate,
                                                std::uint32_t priority) {
  std::uint32_t stamp = 0;
  std::uint32_t second_stamp = 0;
  // Both maps are checked before any member changes, so a refused call leaves the current effect
  // as it was. A second map of -1 means there is none.
  if (const std::uint32_t code = CheckVectorMap(map, 0x80000001, &stamp); code != 0) return code;
  if (second_map != -1) {
    if (const std::uint32_t code = CheckVectorMap(second_map, 0x80000002, &second_stamp); code != 0)
      return code;
  }
  map_ = map;
  second_map_ = second_map;
  map_stamp_ = stamp;
  second_stamp_ = second_stamp;
  interpolate_ = interpolate;
  Become(kKindVectorMaps, level, priority);
  return 0;
}

std::uint32_t CDspObjEffector::SetGradientKind(std::uint32_t type, std::uint32_t level,
                                               std::uint32_t priority) {
  if (type > kMaxGradientType) return 0x80000005;
  gradient_type_ = type;
  Become(kKindGradation, level, priority);
  return 0;
}

// Reads four words for each of the offset_count_ entries, with the level already applied. `out` is
// replaced only on success, so a failed read leaves the caller's earlier offsets in place.
std::uint32_t CDspObjEffector::ReadOffsets(std::int32_t start, std::uint32_t level,
                                           std::vector<std::uint32_t>* out) const {
  DCGraphicMngr* table = GetBitmapTable();
  std::uint32_t fits = 0;
  if (table == nullptr || table->CheckWaveSpan(&fits, wave_slot_, start, offset_count_) != 0)
    return 0x80000007;
  if (fits == 0) return 0x80000008;
  // The window fits the table, so its size is bounded by the table's.
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(std::uint64_t{offset_count_} * 4));
  const std::uint32_t code = ReadWaveOffsets(offsets.data(), wave_slot_, start,
                                             static_cast<std::int32_t>(level), offset_count_);
  if (code != 0) return code == kWindowDoesNotFit ? 0x80000008 : 0x80000007;
  *out = std::move(offsets);
  return 0;
}

std::uint32_t CDspObjEffector::SetRippleKind(std::int32_t map, std::uint32_t count,
                                             std::uint32_t slot, std::uint32_t level,
                                             std::uint32_t priority) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindStampedBitmap(map, &image, &stamp)) return 0x80000001;
  const ImageDescriptor screen = GetScreenDescriptor();
  // Unlike the vector maps, which may be larger, a distance map must match the screen size
  // exactly.
  if (image.format != kPixelVectorDistance || image.width != screen.width ||
      image.height != screen.height)
    return 0x80000003;
  if (count == 0) return 0x80000006;
  DCGraphicMngr* table = GetBitmapTable();
  std::uint32_t fits = 0;
  if (table == nullptr || table->CheckWaveSpan(&fits, slot, 0, count) != 0) return 0x80000007;
  if (fits == 0) return 0x80000008;
  map_ = map;
  map_stamp_ = stamp;
  offset_count_ = count;
  wave_slot_ = slot;
  start_ = 0;
  Become(kKindRipple, level, priority);
  return 0;
}

std::uint32_t CDspObjEffector::SetRippleStart(std::int32_t start, std::uint32_t level) {
  // A level above 256 means "keep the present one"; 256 itself is still taken as a level.
  const std::uint32_t use = level > kMaxLevel ? GetEffectLevel() : level;
  std::vector<std::uint32_t> offsets;
  // This read is a trial whose result is dropped: it lets a bad start be refused before anything
  // changes. SetEffectLevel below reads the offsets again into offsets_, using start_, which must
  // therefore be stored first.
  if (const std::uint32_t code = ReadOffsets(start, use, &offsets); code != 0) return code;
  start_ = start;
  SetEffectLevel(use);
  return 0;
}

std::uint32_t CDspObjEffector::SetStretchKind(std::int32_t x, std::int32_t y, std::int32_t angle,
                                              std::int32_t scale_x, std::int32_t scale_y,
                                              std::uint32_t interpolate, std::uint32_t level,
                                              std::uint32_t priority) {
  if (scale_x == 0 || scale_y == 0) return 0x80000009;
  stretch_ = {x, y, angle, scale_x, scale_y};
  stretch_interpolate_ = interpolate;
  centre_dx_ = centre_dy_ = angle_delta_ = scale_dx_ = scale_dy_ = 0;
  curve_ = 0;
  offsets_.clear();
  offset_count_ = 0;
  kind_ = kKindStretch;
  // The base version skips UpdateTransform, which then runs once, through SetTransformParamInt,
  // when both level and parameter are in place.
  CDspObj::SetEffectLevel(level);
  SetTransformParamInt(0);
  SetPriority(priority);
  return 0;
}

std::uint32_t CDspObjEffector::SetAfterimageKind(std::uint32_t level, std::uint32_t priority) {
  Become(kKindAfterimage, level, priority);
  // The other kinds use this buffer as working space, so without clearing, their last picture
  // would show up in the first blended frame.
  ClearRect(copy_.image, nullptr);
  return 0;
}

// Returns 1 when the size or format differed and the buffer was replaced, which also loses the
// afterimage's previous frame; 0 when nothing had to change. Without pixels in the buffer, Render
// draws nothing.
std::uint32_t CDspObjEffector::SyncToScreenSize() {
  const ImageDescriptor screen = GetScreenDescriptor();
  const ImageDescriptor& view = GetPixelView();
  if (view.width == screen.width && view.height == screen.height && view.format == screen.format)
    return 0;
  SetSize(screen.width, screen.height);
  FreeImage(&copy_.image);
  if (AllocScreenImage(&copy_.image, screen.width, screen.height, false) != 0)
    ClearRect(copy_.image, nullptr);
  return 1;
}

// The deltas reach their full value at a parameter of 256 (0x1000000 in 16.16): a centre delta of
// 100 at parameter 128 adds 50. The level does not affect the centre, and the curve shapes only
// the angle.
void CDspObjEffector::UpdateTransform() {
  const std::int64_t t = GetTransformParamRaw(1);
  const std::int64_t level = GetEffectLevel();
  const std::int64_t curve = CalcTransitionCurve(static_cast<std::uint32_t>(t), curve_);
  current_.centre_x = Wrap(stretch_.centre_x + ((centre_dx_ * t) >> 24));
  current_.centre_y = Wrap(stretch_.centre_y + ((centre_dy_ * t) >> 24));
  current_.angle = Wrap(((((curve * angle_delta_) >> 16) + stretch_.angle) * level) >> 8);
  const auto scale = [&](std::int64_t base, std::int64_t delta) {
    // The level scales the distance from 1.0, not the scale itself, so level 0 means natural size.
    // A scale of 0x20000 at level 128 gives 0x18000, or 1.5.
    return Wrap(((((delta * t) >> 24) + base - 0x10000) * level >> 8) + 0x10000);
  };
  current_.scale_x = scale(stretch_.scale_x, scale_dx_);
  current_.scale_y = scale(stretch_.scale_y, scale_dy_);
}

void CDspObjEffector::SetEffectLevel(std::uint32_t level) {
  CDspObj::SetEffectLevel(level);
  // The level is part of the stored offsets, so a new level means reading them again.
  if (kind_ == kKindRipple && offset_count_ != 0) ReadOffsets(start_, level, &offsets_);
  if (kind_ == kKindStretch) UpdateTransform();
}

void CDspObjEffector::SetTransformParam(std::uint32_t kind, std::uint32_t value) {
  CDspObj::SetTransformParam(kind, value);
  if (kind_ == kKindStretch) UpdateTransform();
}

std::uint32_t CDspObjEffector::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  const auto as_int = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
  switch (id) {
    case kPropertyCentreDeltas:
      // Other kinds ignore the deltas yet still answer done. Stored deltas show once the level or
      // transform parameter is next set, and SetStretchKind zeroes them, so they belong after it.
      if (kind_ == kKindStretch) {
        centre_dx_ = as_int(a);
        centre_dy_ = as_int(b);
      }
      return kPropertyDone;
    case kPropertyAngleDelta:
      if (kind_ == kKindStretch) angle_delta_ = as_int(a);
      return kPropertyDone;
    case kPropertyScaleDeltas:
      if (kind_ == kKindStretch) {
        scale_dx_ = as_int(a);
        scale_dy_ = as_int(b);
      }
      return kPropertyDone;
    case kPropertyDeltaCurve:
      curve_ = a;
      return kPropertyDone;
    case kPropertyInterpolate:
      interpolate_ = ripple_interpolate_ = stretch_interpolate_ = a;
      return kPropertyDone;
    case kPropertyRippleStart:
      if (kind_ != kKindRipple) return kPropertyRefused;
      return SetRippleStart(as_int(a), b) == 0 ? kPropertyDone : kPropertyRefused;
    default:
      return CDspObj::SetProperty(id, a, b);
  }
}

void CDspObjEffector::Render(const ImageDescriptor& view, const PixelRect& local,
                             std::uint32_t) const {
  const ImageDescriptor& copy = copy_.image;
  if (copy.pixels == nullptr || view.width > copy.width || view.height > copy.height) return;
  if (kind_ == kKindAfterimage) {
    RenderAfterimage(view, local);
    return;
  }
  if (kind_ == kKindGradation) {
    // The blur reads the frame through buffers of its own.
    GradationBlur(view, view, gradient_type_, ComputeEffectiveLevel());
    return;
  }
  // The frame is copied out first because the effects below read pixels away from the one they
  // write. It goes to the top-left of the buffer whatever `local` is, so two bands drawn at once
  // would overwrite each other here.
  const ImageDescriptor beneath = TopLeftPart(copy, view);
  ComposeBitmap(beneath, view, kComposeCopy, 0, true);
  // Only the vector maps use this value; the ripple and stretch took in the effect level when it
  // was set.
  const std::uint32_t level = ComputeEffectiveLevel();
  switch (kind_) {
    case kKindVectorMaps: {
      ImageDescriptor map, second;
      // When the map can no longer be found under its stamp, the frame stays as it was drawn.
      if (!FindCurrentBitmap(map_, map_stamp_, &map)) return;
      const bool two = second_map_ != -1;
      if (two && !FindCurrentBitmap(second_map_, second_stamp_, &second)) return;
      if (ClipDescriptorToRect(&map, local) == 0) return;
      if (two && ClipDescriptorToRect(&second, local) == 0) return;
      DisplaceThroughVectorMaps(view, copy, map, two ? &second : nullptr, level, interpolate_ != 0);
      break;
    }
    case kKindRipple: {
      ImageDescriptor map;
      if (offsets_.empty() || !FindCurrentBitmap(map_, map_stamp_, &map)) return;
      if (ClipDescriptorToRect(&map, local) == 0) return;
      DisplaceThroughDistanceMap(view, beneath, copy, map, offsets_.data(),
                                 static_cast<std::uint32_t>(offsets_.size()),
                                 ripple_interpolate_ != 0);
      break;
    }
    case kKindStretch: {
      const ImageDescriptor& own = GetPixelView();
      const auto anchor = [](std::uint32_t side) {
        // Half the side in 16.16 with the fraction dropped: 641 gives 320.0.
        return static_cast<std::int32_t>((side << 15) & 0xFFFF0000u);
      };
      AffineBlit(view, anchor(own.width), anchor(copy.height), copy, current_.centre_x,
                 current_.centre_y, current_.angle, static_cast<std::uint32_t>(current_.scale_x),
                 static_cast<std::uint32_t>(current_.scale_y), 0, stretch_interpolate_ != 0, true);
      break;
    }
    default:
      break;
  }
}

// Each band keeps its own part of the previous frame, so bands may be drawn at once. The band
// goes in strips of rows, each kept as the previous frame while it is still in the cache.
void CDspObjEffector::RenderAfterimage(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor previous = copy_.image;
  if (ClipDescriptorToRect(&previous, local) == 0) return;
  // The cap keeps the unsigned kMaxLevel - level below from wrapping.
  const std::uint32_t level = std::min(ComputeEffectiveLevel(), kMaxLevel);
  constexpr std::uint32_t kStrip = 16;
  const std::uint32_t height = std::min(view.height, previous.height);
  for (std::uint32_t top = 0; top < height; top += kStrip) {
    // Describes up to 16 rows starting at `top`; a height of 40 makes strips of 16, 16 and 8.
    const auto strip = [top, rows = std::min(kStrip, height - top)](ImageDescriptor image) {
      image.pixels = image.Row(top);
      image.height = rows;
      return image;
    };
    ComposeBitmap(strip(view), strip(previous), kComposeTransparent, kMaxLevel - level, false);
    // The blended result is what gets kept, so older frames linger in it and fade over several
    // compositions. Copying before the blend would lose that trail.
    CopyRows(strip(previous), strip(view));
  }
}

// False while a drawable effector needs the frame in one piece. The afterimage may be split
// because each band touches only its own rows of the buffer.
bool EffectorsAllowBandSplit() {
  for (const CDspObjEffector* e = first_effector; e != nullptr; e = e->next_) {
    if (e->IsDrawable() && e->kind_ != CDspObjEffector::kKindAfterimage &&
        e->kind_ != CDspObjEffector::kKindNone)
      return false;
  }
  return true;
}

bool AnyEffectorDrawable() {
  for (const CDspObjEffector* e = first_effector; e != nullptr; e = e->next_) {
    if (e->IsDrawable()) return true;
  }
  return false;
}

}  // namespace kve
