// CDspObjBackMSC: a mosaic transition from one screen picture to a second picture or a solid
// colour, steered by the background's effect level.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackMSC : public CDspObjBack {
 public:
  CDspObjBackMSC() : CDspObjBack(kBackgroundMosaic) {}

  // 0x80000001 the first is not a screen picture; 0x80000002 the second is neither a solid
  // colour nor a screen picture.
  std::uint32_t SetBitmaps(std::int32_t bitmap, std::int32_t second);
  // False above 1.
  bool SetBlockMode(std::uint32_t mode);
  bool SetCross(std::uint32_t cross);

  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::uint32_t stamp_ = 0;
  std::int32_t second_ = -1;
  std::uint32_t second_stamp_ = 0;
  std::uint32_t block_mode_ = 0;
  std::uint32_t cross_ = 0;
};

}  // namespace kve
