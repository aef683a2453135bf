/*
 * Samples the whole curve into points_ at set-up, so that an update only looks a point up.
 * UpdateControl turns the frame count into a 24-bit progress and passes it through the position
 * curve to choose a point, while the level follows the frame count directly. SetupCurvedMove must
 * succeed first, since it fills the table and sets the length_ that the update divides by.
 */
#include "display/control/dsp_obj_curved_move.h"

#include <algorithm>

#include "display/objects/dsp_obj.h"
#include "display/objects/transition_curve.h"

namespace kve {

std::uint32_t CProcCtrlDspObjSp::SetupCurvedMove(std::int32_t via_x, std::int32_t via_y,
                                                 std::int32_t x, std::int32_t y,
                                                 std::uint32_t position_curve, std::uint32_t level,
                                                 std::uint32_t length, std::uint32_t rate,
                                                 std::uint32_t step_limit) {
  if (rate == 0) return kCurvedMoveNoRate;
  // 500 ms at rate 60 gives 30 frames; a length shorter than one frame still counts as 1, which
  // keeps length_ above zero.
  const std::uint64_t frames = std::max<std::uint64_t>(std::uint64_t{length} * rate / 1000, 1);
  // One point per frame and the start: a length beyond what memory can sample is refused.
  if (frames >= 0x1000000) return kCurvedMoveBadCurve;
  const ScreenPoint start = object_->GetPosition();
  // Built in a local and moved in once the curve is accepted, so a refusal leaves the members
  // untouched.
  std::vector<CurvePoint> points(frames + 1);
  if (ComputeCurvePoints(points.data(), start.x, start.y, via_x, via_y, x, y,
                         static_cast<std::uint32_t>(points.size())) == 0) {
    return kCurvedMoveBadCurve;
  }
  points_ = std::move(points);
  elapsed_ = 0;
  length_ = static_cast<std::uint32_t>(frames);
  interval_ = frames > 1 ? 1000 / rate : length;
  rate_ = rate;
  step_limit_ = step_limit;
  position_curve_ = position_curve;
  start_level_ = object_->GetEffectLevel();
  // The unsigned difference read as signed lets the level fall: from 255 to 0 it is -255, and half
  // way the level is 255 - 127 = 128.
  delta_level_ = static_cast<std::int32_t>(level - start_level_);
  final_x_ = x;
  final_y_ = y;
  final_level_ = level;
  last_x_ = start.x;
  last_y_ = start.y;
  last_level_ = start_level_;
  object_->SetDisplayState(1);
  object_->Invalidate();
  SetTimeout(interval_);
  return 0;
}

std::uint32_t CProcCtrlDspObjSp::UpdateControl() {
  std::uint32_t ended = 1;
  if (IsEndRequested()) {
    elapsed_ = length_;
  } else {
    ended = AdvanceFrames();
  }
  std::int32_t x = final_x_;
  std::int32_t y = final_y_;
  std::uint32_t level = final_level_;
  if (elapsed_ < length_) {
    const auto progress = static_cast<std::uint32_t>((std::uint64_t{elapsed_} << 24) / length_);
    const std::uint64_t index =
        (std::uint64_t{CalcTransitionCurve(progress, position_curve_)} * points_.size()) >> 16;
    // A curve value of 0x10000 would index one past the end, hence the clamp; 0x8000 with 31
    // points picks point 15.
    const CurvePoint& point = points_[std::min<std::uint64_t>(index, points_.size() - 1)];
    x = point.x;
    y = point.y;
    level =
        start_level_ + static_cast<std::uint32_t>(std::int64_t{delta_level_} * elapsed_ / length_);
  }
  if (x != last_x_ || y != last_y_ || level != last_level_) {
    last_x_ = x;
    last_y_ = y;
    last_level_ = level;
    object_->Invalidate();
    object_->MoveTo(x, y);
    object_->SetEffectLevel(level);
    object_->Invalidate();
    MarkChanged();
  }
  return ended;
}

}  // namespace kve
