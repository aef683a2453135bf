// CDspObjBackB: a screen picture blended over a second picture, or faded towards solid black or
// white, by the background's effect level.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackB : public CDspObjBack {
 public:
  CDspObjBackB();

  // False, and nothing changed, unless the first is a screen picture and the second is one too
  // or a solid colour.
  bool SetBitmaps(std::int32_t bitmap, std::int32_t second);

  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::int32_t second_ = -1;
  std::uint32_t stamp_ = 0;
  std::uint32_t second_stamp_ = 0;
};

}  // namespace kve
