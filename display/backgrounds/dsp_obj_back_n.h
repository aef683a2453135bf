// CDspObjBackN: the background of one screen-sized picture, copied as it is.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackN : public CDspObjBack {
 public:
  // Kind 1 whatever kind was asked for.
  CDspObjBackN() : CDspObjBack(kBackgroundSingle) {}

  // False, and nothing changed, unless the bitmap is a screen picture.
  bool SetBitmap(std::int32_t bitmap);
  std::int32_t GetBitmap() const { return bitmap_; }

  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::uint32_t stamp_ = 0;
};

}  // namespace kve
