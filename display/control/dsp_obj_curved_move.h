// CProcCtrlDspObjSp: moves a display object along a smooth curve from where it stands through a
// via point to a target, sampled once per frame at the given rate, while its effect level changes
// linearly. Time counts frames.
#pragma once

#include <cstdint>
#include <vector>

#include "display/control/dsp_obj_control.h"
#include "foundation/numeric/three_point_curve.h"

namespace kve {

inline constexpr std::uint32_t kCurvedMoveNoRate = 0x80000001;
inline constexpr std::uint32_t kCurvedMoveBadCurve = 0x80000002;

class CProcCtrlDspObjSp : public CProcCtrlDspObj {
 public:
  using CProcCtrlDspObj::CProcCtrlDspObj;

  // 0, kCurvedMoveNoRate for rate 0, or kCurvedMoveBadCurve when the three x values do not run
  // one way.
  std::uint32_t SetupCurvedMove(std::int32_t via_x, std::int32_t via_y, std::int32_t x,
                                std::int32_t y, std::uint32_t position_curve, std::uint32_t level,
                                std::uint32_t length, std::uint32_t rate, std::uint32_t step_limit);

 protected:
  std::uint32_t UpdateControl() override;

 private:
  std::vector<CurvePoint> points_;
  std::int32_t final_x_ = 0;
  std::int32_t final_y_ = 0;
  std::uint32_t final_level_ = 0;
};

}  // namespace kve
