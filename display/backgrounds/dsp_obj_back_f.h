// CDspObjBackF: a scrolled foreground picture over a back layer (another scrolled picture, solid
// black or white, or nothing), optionally blended through a screen-aligned grey mask.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

// Back layers that need no bitmap: nothing beneath the image.
inline constexpr std::int32_t kNoBackLayer = -1;
inline constexpr std::int32_t kNoBackLayerAlt = 32767;
// Property: the mask-level choice (on, mode).
inline constexpr std::uint32_t kPropertyMaskLevelChoice = 0x40000000;

class CDspObjBackF : public CDspObjBack {
 public:
  CDspObjBackF();

  // 0x80000001 no such image; 0x80000002 no such back bitmap (the solid colours, 32767 and -1
  // need none).
  std::uint32_t SetLayers(std::int32_t image_x, std::int32_t image_y, std::int32_t image,
                          std::int32_t back_x, std::int32_t back_y, std::int32_t back);
  // -1 removes the mask; 0x80000003 no such bitmap, 0x80000004 not 8-bit.
  std::uint32_t SetMask(std::int32_t mask, std::uint32_t shift);
  // False while the choice is on with a mode of 4 or more.
  bool SetMaskLevelChoice(std::uint32_t on, std::uint32_t mode);
  // The level the mask blends at: by the choice, from the effect level or the parameter.
  std::uint32_t GetMaskLevel() const;

  // The image scroll.
  void MoveTo(std::int32_t x, std::int32_t y) override;
  ScreenPoint GetPosition() const override { return image_scroll_; }
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  ScreenPoint image_scroll_;
  std::int32_t image_ = -1;
  std::uint32_t image_stamp_ = 0;
  ScreenPoint back_scroll_;
  std::int32_t back_ = kNoBackLayer;
  std::uint32_t back_stamp_ = 0;
  std::int32_t mask_ = -1;
  std::uint32_t mask_shift_ = 0;
  std::uint32_t mask_stamp_ = 0;
  std::uint32_t choice_on_ = 0;
  std::uint32_t choice_mode_ = 0;
};

}  // namespace kve
