// CDspObjBackGRD: a screen picture revealed by the gradient wipe (a box blur whose radius is the
// background's effect level).
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackGRD : public CDspObjBack {
 public:
  CDspObjBackGRD() : CDspObjBack(kBackgroundGradientWipe) {}

  // 0x80000001 no such bitmap, 0x80000002 not a screen picture.
  std::uint32_t SetBitmap(std::int32_t bitmap);
  // 0x80000003 above 1.
  std::uint32_t SetWipeType(std::uint32_t type);

  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::uint32_t stamp_ = 0;
  std::uint32_t wipe_type_ = 0;
};

}  // namespace kve
