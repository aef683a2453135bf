// CProcCtrlDspObjBC: moves a display object's logical (16.16) position along a spline through
// control points, starting where the object stands, while its effect level and transformation
// parameter change as in a plain control. The position's progress follows the position curve;
// the level may finish early: the high half of the mode, when set, is the share of the length
// (in 1/65536) over which the level changes. Time counts milliseconds.
#pragma once

#include <cstdint>
#include <memory>

#include "display/control/dsp_obj_control.h"
#include "display/control/spline_path.h"
#include "display/objects/dsp_obj.h"

namespace kve {

inline constexpr std::uint32_t kSplineMoveNoPoints = 0x80000001;

class CProcCtrlDspObjBC : public CProcCtrlDspObj {
 public:
  using CProcCtrlDspObj::CProcCtrlDspObj;

  // Along count control points (x, y, z and a spare word each) over length ms; the low half of
  // the mode is the level curve. 0, or kSplineMoveNoPoints for a count below 1.
  std::uint32_t SetupPath(std::int32_t count, const LogicalPoint* points,
                          std::uint32_t position_curve, std::uint32_t level, std::uint32_t mode,
                          std::int32_t parameter, std::uint32_t length, std::uint32_t rate,
                          std::uint32_t step_limit);

 protected:
  std::uint32_t UpdateControl() override;

 private:
  std::unique_ptr<SplinePath> spline_;
  LogicalPoint final_;
  LogicalPoint last_logical_;
  // 2^32 / the level's share of the length: 64 bits, since a share of 1 gives 2^32.
  std::uint64_t level_time_scale_ = 0x10000;
};

}  // namespace kve
