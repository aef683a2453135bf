/*
 * Draws a scrolled picture over a back layer, optionally through a grey mask. SetLayers and
 * SetMask check the bitmaps and keep their stamps, which DrawBackground needs to find them again.
 * Drawing then takes one of three routes: over a back bitmap, over a solid fill, or straight onto
 * the view when there is no back layer or the picture hides the solid one. The mask has its own
 * blend level, which GetMaskLevel derives from the effect level or the transform parameter.
 */
#include "display/backgrounds/dsp_obj_back_f.h"

#include "graphics/compose.h"
#include "graphics/filters/masked_transfer.h"

namespace kve {

namespace {

// For these values SetLayers and DrawBackground skip the bitmap lookup, which would otherwise
// refuse them.
bool NeedsNoBitmap(std::int32_t back) {
  return back == kNoBackLayer || back == kNoBackLayerAlt || back == kSolidBlackBitmap ||
         back == kSolidWhiteBitmap;
}

}  // namespace

CDspObjBackF::CDspObjBackF() : CDspObjBack(kBackgroundForeground) { SetEffectMode(1); }

std::uint32_t CDspObjBackF::SetLayers(std::int32_t image_x, std::int32_t image_y,
                                      std::int32_t image, std::int32_t back_x, std::int32_t back_y,
                                      std::int32_t back) {
  ImageDescriptor found;
  // A back layer without a bitmap keeps the stamp 0, which is not read for it.
  std::uint32_t image_stamp = 0, back_stamp = 0;
  if (!FindAnyBitmap(image, &found, &image_stamp)) return 0x80000001;
  if (!NeedsNoBitmap(back) && !FindAnyBitmap(back, &found, &back_stamp)) return 0x80000002;
  image_scroll_ = {image_x, image_y};
  image_ = image;
  image_stamp_ = image_stamp;
  back_scroll_ = {back_x, back_y};
  back_ = back;
  back_stamp_ = back_stamp;
  return 0;
}

std::uint32_t CDspObjBackF::SetMask(std::int32_t mask, std::uint32_t shift) {
  if (mask == -1) {
    // The shift and stamp stay behind; they are not read while mask_ is -1.
    mask_ = -1;
    return 0;
  }
  ImageDescriptor found;
  std::uint32_t stamp = 0;
  if (!FindAnyBitmap(mask, &found, &stamp)) return 0x80000003;
  if (found.format != kPixel8) return 0x80000004;
  mask_ = mask;
  mask_shift_ = shift;
  mask_stamp_ = stamp;
  return 0;
}

bool CDspObjBackF::SetMaskLevelChoice(std::uint32_t on, std::uint32_t mode) {
  // The mode is checked only when the choice is turned on, so turning it off succeeds with any
  // mode.
  if (on != 0 && mode >= 4) return false;
  choice_on_ = on;
  choice_mode_ = mode;
  return true;
}

std::uint32_t CDspObjBackF::GetMaskLevel() const {
  const std::uint32_t level = ComputeEffectiveLevel();
  if (choice_on_ == 0) return level;
  switch (choice_mode_) {
    case 1:
      // The inverse on a scale of 256: level 64 gives 192.
      return 256 - level;
    case 2:
      return GetTransformParam();
    case 3:
      return 256 - GetTransformParam();
    default:
      return level;
  }
}

void CDspObjBackF::MoveTo(std::int32_t x, std::int32_t y) { image_scroll_ = {x, y}; }

std::uint32_t CDspObjBackF::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  if (id != kPropertyMaskLevelChoice) return CDspObjBack::SetProperty(id, a, b);
  return SetMaskLevelChoice(a, b) ? kPropertyDone : kPropertyRefused;
}

bool CDspObjBackF::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor image, back, mask;
  // The bitmaps are looked up before the view is touched, so a false result leaves it unpainted.
  if (!FindCurrentBitmap(image_, image_stamp_, &image)) return false;
  const bool masked = mask_ != -1;
  if (masked && !FindCurrentBitmap(mask_, mask_stamp_, &mask)) return false;
  const bool solid = back_ == kSolidBlackBitmap || back_ == kSolidWhiteBitmap;
  if (!NeedsNoBitmap(back_) && !FindCurrentBitmap(back_, back_stamp_, &back)) return false;
  const std::uint32_t level = ComputeEffectiveLevel();
  // Scrolling moves the picture the opposite way: a scroll of 100 in a view starting at 20 puts
  // its left edge at -120.
  const std::int32_t x = NegatedSum(image_scroll_.x, local.left);
  const std::int32_t y = NegatedSum(image_scroll_.y, local.top);
  auto draw_image = [&]() {
    if (!masked) {
      ComposeAt(view, x, y, image, kComposeTransparent, level);
      return;
    }
    ImageDescriptor part = mask;
    // The mask is fixed to the screen and does not scroll, so it is cut by the view's own
    // rectangle; if nothing of it remains, the image is not drawn.
    if (ClipDescriptorToRect(&part, local) == 0) return;
    MaskedTransfer(view, x, y, image, part, mask_shift_, level, GetMaskLevel(), true);
  };
  if (!NeedsNoBitmap(back_)) {
    ClearUncovered(view, local);
    ComposeAt(view, NegatedSum(back_scroll_.x, local.left), NegatedSum(back_scroll_.y, local.top),
              back, kComposeCopy, 0);
    draw_image();
    return true;
  }
  const ImageDescriptor screen = GetScreenDescriptor();
  // The picture covers the screen when no edge shows: 1000 pixels wide, scrolled by 100, leaves
  // 900 for a screen of 800. The 64-bit subtraction cannot overflow.
  const bool covers = image_scroll_.x >= 0 && image_scroll_.y >= 0 &&
                      static_cast<std::int64_t>(image.width) - image_scroll_.x >= screen.width &&
                      static_cast<std::int64_t>(image.height) - image_scroll_.y >= screen.height;
  // The colour can show past the picture's edges or through the mask, so it has to be laid down
  // first.
  if (solid && (!covers || masked)) {
    FillImageRect(view, nullptr, back_ == kSolidWhiteBitmap ? 0xFFFFFF : 0);
    draw_image();
    return true;
  }
  // What is left is either no back layer, or a solid colour fully hidden by an unmasked picture,
  // so no fill is needed.
  ClearUncovered(view, local);
  if (masked) {
    draw_image();
    return true;
  }
  const std::uint32_t colour_op = back_ == kSolidWhiteBitmap ? kComposeFadeWhite
                                  : solid                    ? kComposeFadeBlackAlt
                                                             : kComposeCopy;
  ComposeAt(view, x, y, image, level != 0 ? kComposeFadeBlackAlt : colour_op, level);
  return true;
}

}  // namespace kve
