/*
 * Moves the object on a path that begins at its position at set-up, with position and level each
 * following its own progress. SetupPath leaves the common transition state to SetupTransition,
 * then adds the path and the level's time scale. UpdateControl advances the time, works out
 * position, level and parameter, and changes the object only when one of them differs from what
 * was last applied.
 */
#include "display/control/dsp_obj_spline_move.h"

#include <algorithm>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/transition_curve.h"

namespace kve {
namespace {

// The spline's time runs over the transition curve's values.
constexpr std::uint32_t kPathDuration = 0x10000;
constexpr std::uint32_t kFullProgress = 1u << 24;
constexpr auto kUnapplied = static_cast<std::int32_t>(0x80000000);

}  // namespace

std::uint32_t CProcCtrlDspObjBC::SetupPath(std::int32_t count, const LogicalPoint* points,
                                           std::uint32_t position_curve, std::uint32_t level,
                                           std::uint32_t mode, std::int32_t parameter,
                                           std::uint32_t length, std::uint32_t rate,
                                           std::uint32_t step_limit) {
  if (count < 1) return kSplineMoveNoPoints;
  const LogicalPoint& last = points[count - 1];
  SetupTransition(last.x, last.y, position_curve, level, mode & 0xFFFF, parameter, length, rate,
                  step_limit);
  spline_ = MakeSplinePath();
  if (spline_ != nullptr) {
    const LogicalPoint start = object_->GetLogicalPosition();
    spline_->AddPoint(start.x, start.y, start.z);
    for (std::int32_t i = 0; i < count; ++i)
      spline_->AddPoint(points[i].x, points[i].y, points[i].z);
    spline_->SetDuration(kPathDuration);
  }
  final_ = last;
  // Values that no ordinary position matches, so the first update applies its state even if
  // nothing has moved yet.
  last_logical_ = {kUnapplied, kUnapplied, kUnapplied, 0};
  const std::uint32_t share = mode > 0xFFFF ? mode >> 16 : 0x10000;
  // With a high half of 0x8000 the scale is 0x20000, so the level's progress is full at half the
  // length. A high half of 0 stands for the whole length, which also keeps the divisor from being
  // zero.
  level_time_scale_ = (std::uint64_t{1} << 32) / share;
  return 0;
}

std::uint32_t CProcCtrlDspObjBC::UpdateControl() {
  AdvanceElapsed();
  LogicalPoint position = object_->GetLogicalPosition();
  std::uint32_t level;
  if (elapsed_ == length_) {
    position = final_;
    level = start_level_ + static_cast<std::uint32_t>(delta_level_);
  } else {
    const auto progress = static_cast<std::uint32_t>((std::uint64_t{elapsed_} << 24) / length_);
    SplinePoint point;
    if (spline_ != nullptr &&
        spline_->Evaluate(CalcTransitionCurve(progress, position_curve_), &point)) {
      // The path has no w, so the object's own value is carried along.
      position = {point.x, point.y, point.z, position.w};
    }
    // elapsed x scale x 256 reaches 2^72: the share of 1 is 2^32.
    const auto level_progress = static_cast<std::uint32_t>(std::min<unsigned __int128>(
        static_cast<unsigned __int128>(elapsed_) * level_time_scale_ * 256 / length_,
        kFullProgress));
    level = LevelAlong(CalcTransitionCurve(level_progress, level_curve_));
  }
  const std::uint32_t parameter = ParameterAt();
  if (position.x != last_logical_.x || position.y != last_logical_.y ||
      position.z != last_logical_.z || level != last_level_ || parameter != last_parameter_) {
    last_logical_ = position;
    last_level_ = level;
    last_parameter_ = parameter;
    object_->Invalidate();
    // Read before and after the change, since the manager has to sort the object again only if the
    // move altered its key.
    const std::uint32_t sort_key = object_->GetSortKey();
    object_->SetLogicalPosition(position.x, position.y, position.z);
    object_->SetEffectLevel(level);
    object_->SetTransformParam(1, parameter);
    if (object_->GetSortKey() != sort_key) {
      if (DCDspObjMngr* manager = GetDspObjMngr()) manager->ResortObject(object_);
    }
    object_->Invalidate();
    MarkChanged();
  }
  SetTimeout(1);
  return elapsed_ == length_ ? 1 : 0;
}

}  // namespace kve
