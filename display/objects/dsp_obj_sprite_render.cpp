// Drawing a sprite into a part of the frame. Every case either composes straight from the
// bitmap (the fast paths) or fills a temporary image of the part, runs the filter passes over it,
// masks it and composes that. Nothing here changes the sprite.
#include <algorithm>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/filters/filter_image.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/graphic_mngr.h"
#include "graphics/kernels/mask_transfer.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/warps/transition_masks.h"

namespace kve {

namespace {

// An image of the part's size; a 24-bit source gets alpha.
bool AllocTemporary(ImageDescriptor* image, const PixelRect& local, std::uint32_t format) {
  // The part's right and bottom edges are inclusive, hence the + 1: left 10 and right 19 give a
  // width of 10.
  return AllocImage(image, static_cast<std::uint32_t>(local.right - local.left + 1),
                    static_cast<std::uint32_t>(local.bottom - local.top + 1),
                    format == kPixel24 ? kPixel32 : format) != 0;
}

// A cleared image of the part's size holding the mask with its top-left at (x, y): what the mask
// does not cover masks everything away. An 8-bit mask stays 8-bit, any other becomes 32-bit.
bool PlaceMask(const ImageDescriptor& mask, std::int32_t x, std::int32_t y, const PixelRect& local,
               ImageDescriptor* out) {
  if (!AllocTemporary(out, local, mask.format == kPixel8 ? kPixel8 : kPixel32)) return false;
  // ComposeAt writes only where the mask overlaps the part, so the rest must already be zero.
  ClearRect(*out, nullptr);
  ComposeAt(*out, x, y, mask, kComposeCopy, 0);
  return true;
}

// The shift is done unsigned so that negative offsets are well defined: -3 becomes 0xFFFD0000,
// which is -3.0 in 16.16. Only the low 16 bits of the value survive.
std::int32_t ToFixed(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16);
}

}  // namespace

// The stamp kept with the handle must equal the table's current one, so a handle whose entry
// carries another stamp by now is refused. The descriptor may already be filled in when that
// happens; use it only after true.
bool CDspObjSprite::FetchBitmap(std::int32_t bitmap, std::uint32_t stamp,
                                ImageDescriptor* image) const {
  DCGraphicMngr* table = GetBitmapTable();
  return table != nullptr && table->GetBitmapDescriptor(image, bitmap) != 0 &&
         table->GetBitmapStamp(bitmap) == stamp;
}

// A pass of type 0 is an empty slot; ApplyFilterPasses skips it too.
bool CDspObjSprite::HasFilterPasses() const {
  return std::any_of(passes_.begin(), passes_.end(),
                     [](const FilterPass& pass) { return pass.type != 0; });
}

// The direct 24-bit drawing routines are told no mode, only a level, which callers force to 0 for
// mode 0. Another mode, or any filter pass, therefore has to go through a temporary image.
bool CDspObjSprite::IsFastMode(std::uint32_t mode) const {
  return (mode == 0 || mode == 1 || mode == 32) && !HasFilterPasses();
}

// The first active pass reads the source, when there is one, and later passes read the
// destination, so that each works on the result of the one before. Without a source, all of them
// work in place. If no pass is active, the destination is left unwritten.
void CDspObjSprite::ApplyFilterPasses(const ImageDescriptor& destination,
                                      const ImageDescriptor* source) const {
  bool first = true;
  for (const FilterPass& pass : passes_) {
    if (pass.type == 0) continue;
    const ImageDescriptor& from = first && source != nullptr ? *source : destination;
    FilterImage(destination, from, pass.type, pass.colour, pass.level, true);
    first = false;
  }
}

// False means that nothing of the part is to be drawn, and ComposeTemporary then skips the
// composing. The temporary stays the caller's to free either way, though its descriptor may have
// been replaced by a 32-bit one. A mask sprite takes precedence over the screen mask.
bool CDspObjSprite::ApplyMask(ImageDescriptor* temporary, const PixelRect& local) const {
  // RenderPair and RenderQuad keep the bitmap's own format, so a 24-bit image can arrive here
  // without alpha for the mask to act on. The old image is freed only after the copy, and the new
  // one passes to the caller through the descriptor.
  if (temporary->format == kPixel24) {
    ImageDescriptor wide;
    if (AllocImage(&wide, temporary->width, temporary->height, kPixel32) == 0) return false;
    CopyConvertPixels(wide, *temporary, 0);
    FreeImage(temporary);
    *temporary = wide;
  }
  ScreenPoint at;
  GetAbsolutePosition(&at);
  // This is the absolute position of the part's top-left pixel, from which the mask's place in the
  // temporary is measured. A mask sprite at x 120 over a part starting at 100 is placed at column
  // 20.
  const std::int32_t left = at.x + local.left, top = at.y + local.top;
  ImageDescriptor mask, placed;
  if (mask_sprite_ != nullptr) {
    const CDspObjSprite& source = *mask_sprite_;
    if (!source.FetchBitmap(source.bitmap1_, source.stamp1_, &mask)) return false;
    ScreenPoint mask_at;
    source.GetAbsolutePosition(&mask_at);
    if (!PlaceMask(mask, mask_at.x - left, mask_at.y - top, local, &placed)) return false;
    // Only a 32-bit mask is weighted by the mask sprite's own effective level; with an 8-bit mask
    // that level has no influence.
    if (placed.format == kPixel32) {
      ::kve::ApplyMask32(*temporary, *temporary, placed, source.ComputeEffectiveLevel());
    } else {
      ::kve::ApplyMask(*temporary, *temporary, placed);
    }
    FreeImage(&placed);
    return true;
  }
  if (!FetchBitmap(screen_mask_, screen_mask_stamp_, &mask)) return false;
  // The screen mask lies on the screen itself, not on the view moved by the display offset.
  ScreenPoint offset;
  const std::int32_t x = GetDisplayOffset(&offset) ? left - offset.x : left;
  const std::int32_t y = GetDisplayOffset(&offset) ? top - offset.y : top;
  // Here (x, y) is the part's corner in mask coordinates, so the mask is pasted at its negative:
  // with x = 50, mask column 50 lands on column 0. A part wholly outside the mask would be masked
  // away completely, so it is given up before anything is allocated.
  PixelRect covered{x, y, x + local.right - local.left, y + local.bottom - local.top};
  PixelRect whole;
  RectFromDescriptor(&whole, mask);
  if (!RectsOverlap(covered, whole)) return false;
  if (!PlaceMask(mask, -x, -y, local, &placed)) return false;
  ::kve::ApplyMask(*temporary, *temporary, placed);
  FreeImage(&placed);
  return true;
}

// Takes over the temporary and frees it on every path, also when masking fails, so callers must
// not touch it afterwards. The filters run before the mask, which thus cuts out the filtered
// picture. Mode and level are applied only in the final compose, so whoever fills the temporary
// must not apply them already.
void CDspObjSprite::ComposeTemporary(const ImageDescriptor& view, ImageDescriptor* temporary,
                                     const PixelRect& local, std::uint32_t mode,
                                     std::uint32_t level, bool use_mask) const {
  ApplyFilterPasses(*temporary, nullptr);
  if (!use_mask || !IsMasked() || ApplyMask(temporary, local))
    ComposeBitmap(view, *temporary, mode, level, true);
  FreeImage(temporary);
}

// A sprite with masked_sprite_ set draws nothing itself. Otherwise the mode and level are worked
// out once here and handed to the drawing method of the sprite's kind; the ripple derives its own
// level instead.
void CDspObjSprite::Render(const ImageDescriptor& view, const PixelRect& local,
                           std::uint32_t) const {
  if (masked_sprite_ != nullptr) return;
  const std::uint32_t mode = GetEffectMode();
  const std::uint32_t level = ComputeEffectiveLevel();
  switch (kind_) {
    case kSpritePlain:
      RenderPlain(view, local, mode, level, true);
      break;
    case kSpritePair:
      RenderPair(view, local, mode, level);
      break;
    case kSpriteTransformed:
      // With no rotation and unit scale the pixels map one to one, so the plain path gives the
      // picture without resampling.
      if (transform_.angle == 0 && transform_.scale_x == kUnitScale16 &&
          transform_.scale_y == kUnitScale16) {
        RenderPlain(view, local, mode, level, true);
      } else {
        RenderTransformed(view, local, mode, level);
      }
      break;
    case kSpriteRipple:
      RenderRipple(view, local, mode);
      break;
    case kSpriteWipe:
      // Parameters 0 to 255 draw through the transition mask; from 256 on the whole bitmap is
      // shown. Both ways leave out the sprite's mask, so it does not suddenly cut the picture when
      // the wipe ends.
      if (GetTransformParam() < 256) {
        RenderWipe(view, local, mode, level, GetTransformParam());
      } else {
        RenderPlain(view, local, mode, level, false);
      }
      break;
    case kSpriteLogical:
      RenderLogical(view, local, mode, level);
      break;
    case kSpriteQuad:
      RenderQuad(view, local, mode, level);
      break;
    default:
      break;
  }
}

// Clipping narrows the descriptor to the part, so pixel (0, 0) of the bitmap then matches pixel
// (0, 0) of the view. Without a mask or filters it is composed directly; otherwise a copy is made,
// because those steps write into their image and must not change the stored bitmap.
void CDspObjSprite::RenderPlain(const ImageDescriptor& view, const PixelRect& local,
                                std::uint32_t mode, std::uint32_t level, bool use_mask) const {
  ImageDescriptor bitmap;
  if (!FetchBitmap(bitmap1_, stamp1_, &bitmap) || ClipDescriptorToRect(&bitmap, local) == 0) return;
  if ((!use_mask || !IsMasked()) && !HasFilterPasses()) {
    ComposeBitmap(view, bitmap, mode, level, true);
    return;
  }
  ImageDescriptor temporary;
  if (!AllocTemporary(&temporary, local, bitmap.format)) return;
  CopyConvertPixels(temporary, bitmap, 0);
  ComposeTemporary(view, &temporary, local, mode, level, use_mask);
}

// Both bitmaps are clipped to the same rectangle, so their pixels correspond. If either is gone or
// does not reach the part, nothing is drawn, not even the other one.
void CDspObjSprite::RenderPair(const ImageDescriptor& view, const PixelRect& local,
                               std::uint32_t mode, std::uint32_t level) const {
  ImageDescriptor first, second;
  if (!FetchBitmap(bitmap1_, stamp1_, &first) || !FetchBitmap(bitmap2_, stamp2_, &second) ||
      ClipDescriptorToRect(&first, local) == 0 || ClipDescriptorToRect(&second, local) == 0)
    return;
  if (!IsMasked() && IsFastMode(mode) && view.format == kPixel24 && first.format == kPixel32 &&
      second.format == kPixel32) {
    ComposeCrossFade(view, first, second, fade_, mode == 0 ? 0 : level);
    return;
  }
  // The cross-fade keeps the bitmaps' own format.
  ImageDescriptor temporary;
  if (AllocImage(&temporary, first.width, first.height, first.format) == 0) return;
  // A non-zero result is a failure. The temporary is freed here because ComposeTemporary, which
  // would do it, is not reached.
  if (CrossFadeImages(temporary, first, second, fade_, true) != 0) {
    FreeImage(&temporary);
    return;
  }
  ComposeTemporary(view, &temporary, local, mode, level, true);
}

// Draws the source, placed at (x, y) in 16.16 relative to the part, through the transform. The
// source must not be clipped to the part beforehand, since a rotated or scaled pixel of the part
// may come from anywhere in it.
void CDspObjSprite::RenderAffine(const ImageDescriptor& view, const PixelRect& local,
                                 std::uint32_t mode, std::uint32_t level,
                                 const ImageDescriptor& source, std::int32_t x, std::int32_t y,
                                 const Transform& t) const {
  const auto scale_x = static_cast<std::uint32_t>(t.scale_x);
  const auto scale_y = static_cast<std::uint32_t>(t.scale_y);
  if (!IsMasked() && IsFastMode(mode) && view.format == kPixel24 && source.format == kPixel32) {
    AffineBlitOverPart(view, local.left, local.top, x, y, source, t.origin_x, t.origin_y, t.angle,
                       scale_x, scale_y, mode == 0 ? 0 : level, interpolate_ != 0, true);
    return;
  }
  ImageDescriptor temporary;
  if (!AllocTemporary(&temporary, local, source.format)) return;
  // The level is 0 here because ComposeTemporary applies the real one; passing it in both places
  // would fade the picture twice.
  AffineBlitPart(temporary, local.left, local.top, x, y, source, t.origin_x, t.origin_y, t.angle,
                 scale_x, scale_y, 0, interpolate_ != 0, true);
  ComposeTemporary(view, &temporary, local, mode, level, true);
}

void CDspObjSprite::RenderTransformed(const ImageDescriptor& view, const PixelRect& local,
                                      std::uint32_t mode, std::uint32_t level) const {
  ImageDescriptor bitmap;
  if (!FetchBitmap(bitmap1_, stamp1_, &bitmap)) return;
  // The offset within the bounds is made relative to the part: offset 12 with the part starting at
  // 20 gives -8.0, so the picture begins left of the view.
  RenderAffine(view, local, mode, level, bitmap, ToFixed(bounds_.offset_x - local.left),
               ToFixed(bounds_.offset_y - local.top), transform_);
}

void CDspObjSprite::RenderLogical(const ImageDescriptor& view, const PixelRect& local,
                                  std::uint32_t mode, std::uint32_t level) const {
  const bool trivial = transform_.angle == 0 && transform_.scale_x == kUnitScale16 &&
                       transform_.scale_y == kUnitScale16 && fraction_.x == 0 && fraction_.y == 0 &&
                       !HasWave();
  // At unit scale, without rotation, fraction or wave, every pixel falls on a whole position and
  // the bitmaps can be used as they are. A second bitmap of -1 means there is none to cross-fade
  // with.
  if (trivial) {
    if (bitmap2_ != -1) {
      RenderPair(view, local, mode, level);
    } else {
      RenderPlain(view, local, mode, level, true);
    }
    return;
  }
  ScaledSource source;
  if (!GetQuadSource(transform_.scale_x, &source)) return;
  // A reduction of level n is drawn at 2^n times the scale about the origin's place in it; each
  // halving moved the pixel centres, which the origin follows.
  const std::uint32_t n = source.level;
  // The adjustments go into a copy, as the sprite's own transform must survive the drawing. With n
  // = 1, a scale of 0x8000 becomes 0x10000 and an origin of 100.0 becomes 50.0. The scales are
  // shifted unsigned so that negative ones are well defined.
  Transform t = transform_;
  t.scale_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.scale_x) << n);
  t.scale_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.scale_y) << n);
  t.origin_x >>= n;
  t.origin_y >>= n;
  std::int64_t s = t.scale_x;
  // Adds a shrinking step for each doubling that brings the horizontal scale up to 1.0. For 0x4000
  // the steps are 0x4000 and 0x2000, together 0x6000 or 0.375 pixel; for 0xC000 there is one step
  // of 0x2000. Both axes get the same steps, taken from scale_x. The test s > 0 matters: a scale
  // of zero would never grow and the loop would not end.
  for (std::uint32_t k = 1; s > 0 && s < 0x10000; ++k, s *= 2) {
    const std::int32_t step =
        s < 0x8000 ? 0x8000 >> k : static_cast<std::int32_t>(0x10000 - s) >> k;
    t.origin_x += step;
    t.origin_y += step;
  }
  // The shift counts whole pixels of the reduced image, so it is added after the origin was
  // halved.
  t.origin_x += source.shift_x * 65536;
  RenderAffine(view, local, mode, level, source.image,
               ToFixed(bounds_.offset_x - local.left) + fraction_.x,
               ToFixed(bounds_.offset_y - local.top) + fraction_.y, t);
}

void CDspObjSprite::RenderQuad(const ImageDescriptor& view, const PixelRect& local,
                               std::uint32_t mode, std::uint32_t level) const {
  ScaledSource source;
  if (quad_spans_.empty() || !GetQuadSource(transform_.scale_x, &source)) return;
  // The spans hold screen columns and lines; the view shows the local rectangle.
  const ScreenPoint at = GetPosition();
  const std::int32_t x = NegatedSum(at.x, local.left);
  const std::int32_t first = quad_first_ - local.top - at.y;
  const auto count = static_cast<std::uint32_t>(quad_spans_.size());
  const ImageDescriptor& image = source.image;
  if (!IsMasked() && IsFastMode(mode) && view.format == kPixel24 &&
      (image.format == kPixel24 || image.format == kPixel32)) {
    DrawQuadSpans(view, image, quad_spans_.data(), count, first, x, 1, mode == 0 ? 0 : level, true);
    return;
  }
  ImageDescriptor temporary;
  // Unlike AllocTemporary this keeps a 24-bit format, so the temporary matches the image the spans
  // are drawn from; ApplyMask widens it if a mask follows.
  if (AllocImage(&temporary, static_cast<std::uint32_t>(local.right - local.left + 1),
                 static_cast<std::uint32_t>(local.bottom - local.top + 1), image.format) == 0)
    return;
  DrawQuadSpans(temporary, image, quad_spans_.data(), count, first, x, 0, 0, true);
  ComposeTemporary(view, &temporary, local, mode, level, true);
}

void CDspObjSprite::RenderRipple(const ImageDescriptor& view, const PixelRect& local,
                                 std::uint32_t mode) const {
  ImageDescriptor whole, map;
  if (ripple_offsets_.empty() || !FetchBitmap(bitmap1_, stamp1_, &whole) ||
      !FetchBitmap(ripple_map_, ripple_map_stamp_, &map))
    return;
  // Two views of one bitmap are needed: the window holds the pixels of the part, while the
  // unclipped bitmap stays available for displaced pixels that come from outside it. The distance
  // map is clipped like the window to stay aligned with it.
  ImageDescriptor window = whole;
  if (ClipDescriptorToRect(&window, local) == 0 || ClipDescriptorToRect(&map, local) == 0) return;
  ImageDescriptor temporary;
  if (AllocImage(&temporary, window.width, window.height, whole.format) == 0) return;
  if (DisplaceThroughDistanceMap(temporary, window, whole, map, ripple_offsets_.data(),
                                 static_cast<std::uint32_t>(ripple_offsets_.size()), true) == 0) {
    // Transparency and opacity are combined on a scale of 256, where 0 is fully visible.
    // Transparency 64 with opacity 128 gives 192 * 128 >> 8 = 96 visible, hence level 160.
    const std::uint32_t level = 256 - ((256 - GetTransparency()) * GetOpacity() >> 8);
    ComposeBitmap(view, temporary, mode, level, true);
  }
  FreeImage(&temporary);
}

void CDspObjSprite::RenderWipe(const ImageDescriptor& view, const PixelRect& local,
                               std::uint32_t mode, std::uint32_t level,
                               std::uint32_t parameter) const {
  ImageDescriptor bitmap;
  // Clipping changes a descriptor, so a copy is clipped and wipe_mask_ keeps describing the whole
  // mask.
  ImageDescriptor mask = wipe_mask_;
  if (!FetchBitmap(bitmap1_, stamp1_, &bitmap) || ClipDescriptorToRect(&bitmap, local) == 0 ||
      ClipDescriptorToRect(&mask, local) == 0)
    return;
  if (IsFastMode(mode) && view.format == kPixel24) {
    DrawThroughTransitionMask(view, bitmap, mask, wipe_softness_, parameter, mode == 0 ? 0 : level);
    return;
  }
  ImageDescriptor temporary;
  // The transition mask is turned into alpha, so the temporary has to be 32-bit whatever the
  // bitmap's format.
  if (!AllocTemporary(&temporary, local, kPixel32)) return;
  TransitionMaskToAlpha(temporary, bitmap, mask, wipe_softness_, parameter);
  ComposeTemporary(view, &temporary, local, mode, level, false);
}

}  // namespace kve
