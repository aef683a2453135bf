// CDspObjBackSTR: a rectangle of a picture stretched over the screen. The effect level moves the
// rectangle from its start (0) to its target (256).
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackSTR : public CDspObjBack {
 public:
  CDspObjBackSTR() : CDspObjBack(kBackgroundStretch) {}

  // 0x80000001 no such bitmap.
  std::uint32_t SetBitmap(std::int32_t bitmap);
  // 0x80000002 below 2 either way.
  std::uint32_t SetSourceSize(std::int32_t width, std::int32_t height);
  // False when the width or height is below 2.
  bool SetTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

  // The start position, 16.16.
  void MoveTo(std::int32_t x, std::int32_t y) override;
  ScreenPoint GetPosition() const override { return start_; }
  // 258: the target rectangle.
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::uint32_t stamp_ = 0;
  ScreenPoint start_;
  std::int32_t start_width_ = 0;
  std::int32_t start_height_ = 0;
  PixelRect target_ = {};  // x, y, width, height
};

}  // namespace kve
