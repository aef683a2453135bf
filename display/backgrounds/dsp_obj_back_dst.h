// CDspObjBackDST: a screen picture displaced through one vector map, or morphed between two, by
// the background's effect level.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackDST : public CDspObjBack {
 public:
  CDspObjBackDST() : CDspObjBack(kBackgroundDisplace) {}

  // 0x80000001 / 0x80000002 source missing / not a screen picture; 0x80000003 / 0x80000004 map
  // missing / not a vector map of the screen's size; 0x80000005 / 0x80000006 the same for the
  // second map (-1 for none).
  std::uint32_t SetBitmaps(std::int32_t source, std::int32_t map, std::int32_t second_map);
  void SetInterpolate(std::uint32_t on) { interpolate_ = on; }

  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  // 0, or the code for a missing (first) or unfit (second) map.
  std::uint32_t CheckMap(std::int32_t map, std::uint32_t missing, std::uint32_t* stamp) const;

  std::int32_t source_ = -1;
  std::int32_t map_ = -1;
  std::int32_t second_map_ = -1;
  std::uint32_t source_stamp_ = 0;
  std::uint32_t map_stamp_ = 0;
  std::uint32_t second_stamp_ = 0;
  std::uint32_t interpolate_ = 0;
};

}  // namespace kve
