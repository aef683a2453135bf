/*
 * Runs a timed change of a display object as a procedure stepped until it finishes. A setup call
 * records the start values and the differences to the target; Step then gathers messages and input
 * and calls UpdateControl, which turns elapsed time into a state and applies it. An end request
 * takes the same path with the elapsed time set to the full length, so the object still lands on
 * its target. The last_ members hold the state applied last and spare redraws when nothing has
 * changed.
 */
#include "display/control/dsp_obj_control.h"

#include <algorithm>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "display/objects/transition_curve.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

constexpr std::uint32_t kAdvanceExtraBits = 0x180;

// The curve value is a fraction of 65536: from 100 with a delta of -50, a value of 32768 gives 75.
// The shift rounds towards minus infinity.
std::int32_t Along(std::int32_t start, std::int64_t delta, std::uint32_t curve_value) {
  return static_cast<std::int32_t>(start + ((delta * curve_value) >> 16));
}

}  // namespace

CProcCtrlDspObj::CProcCtrlDspObj(CThread* owner, std::uint32_t handle)
    : CProcedure(owner), handle_(handle) {
  // The setup functions use object_ directly, so the handle must name an existing object when they
  // are called.
  DCDspObjMngr* manager = GetDspObjMngr();
  object_ = manager != nullptr ? manager->FindObject(handle) : nullptr;
}

CProcCtrlDspObj::~CProcCtrlDspObj() { RemoveInputRegistration(); }

void CProcCtrlDspObj::SetupTransition(std::int32_t x, std::int32_t y, std::uint32_t position_curve,
                                      std::uint32_t level, std::uint32_t level_curve,
                                      std::int32_t parameter, std::uint32_t length,
                                      std::uint32_t rate, std::uint32_t step_limit) {
  elapsed_ = 0;
  length_ = std::max<std::uint32_t>(length, 1);
  // Every setup function passes through here, so a control with another interval has to set it
  // afterwards.
  interval_ = 1;
  const ScreenPoint position = object_->GetPosition();
  start_x_ = position.x;
  start_y_ = position.y;
  // In 64 bits: a move across the whole coordinate range goes straight, not around.
  delta_x_ = std::int64_t{x} - start_x_;
  delta_y_ = std::int64_t{y} - start_y_;
  position_curve_ = position_curve;
  start_level_ = object_->GetEffectLevel();
  // The unsigned difference wraps and the cast restores its sign: from 256 to 0 gives -256.
  delta_level_ = static_cast<std::int32_t>(level - start_level_);
  level_curve_ = level_curve;
  start_parameter_ = object_->GetTransformParam();
  delta_parameter_ =
      parameter < 0
          ? 0
          : static_cast<std::int32_t>(static_cast<std::uint32_t>(parameter) - start_parameter_);
  // Marker values, so that the first update differs from the last state and is applied even when
  // the object is already at its target.
  last_x_ = static_cast<std::int32_t>(0x80000000);
  last_y_ = static_cast<std::int32_t>(0x80000000);
  last_level_ = 0xFFFFFFFF;
  last_parameter_ = 0xFFFFFFFF;
  object_->SetDisplayState(1);
  object_->Invalidate();
  start_time_ = GetTime();
  rate_ = rate;
  step_limit_ = step_limit;
  // The milliseconds covered by step_limit frames: 2 frames at 60 per second give 33.
  step_interval_ = rate != 0 ? step_limit * 1000 / rate : 0;
  next_allowed_ = step_interval_;
  SetTimeout(1);
}

void CProcCtrlDspObj::SetupMove(std::int32_t x, std::int32_t y, std::uint32_t position_curve,
                                std::uint32_t level, std::uint32_t length, std::uint32_t rate,
                                std::uint32_t step_limit) {
  // Passing the current parameter as the target makes its delta 0, so it stays put.
  SetupTransition(x, y, position_curve, level, 0,
                  static_cast<std::int32_t>(object_->GetTransformParam()), length, rate,
                  step_limit);
}

void CProcCtrlDspObj::SetupFade(std::uint32_t level, std::uint32_t length, std::uint32_t rate,
                                std::uint32_t step_limit) {
  const ScreenPoint position = object_->GetPosition();
  SetupMove(position.x, position.y, 0, level, length, rate, step_limit);
}

void CProcCtrlDspObj::SetEndByInput(std::uint32_t enable, std::uint32_t priority) {
  end_by_input_ = enable != 0;
  if (!end_by_input_) return;
  // Must come before input_level_ changes, because the old targets are removed by the level they
  // were added with.
  RemoveInputRegistration();
  input_level_ = priority << 16 | 0xFFFF;
  AddClickTarget(input_level_);
  AddKeyTarget(input_level_);
  registered_ = true;
  click_presses_ = CountActionPresses(1);
  key_presses_ = CountActionPresses(GetProcedureAdvanceMask() | kAdvanceExtraBits);
}

void CProcCtrlDspObj::RemoveInputRegistration() {
  if (!registered_) return;
  RemoveClickTarget(input_level_);
  RemoveKeyTarget(input_level_);
  registered_ = false;
}

void CProcCtrlDspObj::OnMessage(const ProcedureMessage& message) {
  // A request with a nonzero a always ends the control; one with 0 does so only when ending by
  // input is enabled.
  if (message.code == kProcedureEndRequest && (message.a != 0 || end_by_input_)) {
    message_end_ = true;
  }
}

// A click or key counts when the target held the pointer or the focus at this step and the
// previous one, so a press made before the control started does not end it.
void CProcCtrlDspObj::ReadEndInput() {
  const bool hit = HitTestClickTarget(input_level_) != 0;
  const bool focus = HasKeyFocus(input_level_) != 0;
  const std::uint32_t clicks = CountActionPresses(1);
  const std::uint32_t keys = CountActionPresses(GetProcedureAdvanceMask() | kAdvanceExtraBits);
  // Both flags start false, so the first step cannot end the control by click or key.
  const bool clicked = hit && was_hit_ && clicks != click_presses_;
  const bool keyed = focus && had_focus_ && keys != key_presses_;
  std::uint32_t cause = 0;
  if (IsSkipActive() != 0) {
    cause = kControlEndSkip;
  } else if (clicked) {
    cause = kControlEndClick;
  } else if (keyed) {
    cause = kControlEndKey;
  }
  if (cause != 0) {
    end_cause_ = cause;
    PollInput(input_level_, input_level_);
  }
  // Updated at every step, so a press made while the target lacked the pointer or focus is used up
  // and cannot count later.
  was_hit_ = hit;
  had_focus_ = focus;
  click_presses_ = clicks;
  key_presses_ = keys;
}

std::int32_t CProcCtrlDspObj::Step() {
  DCDspObjMngr* manager = GetDspObjMngr();
  object_ = manager != nullptr ? manager->FindObject(handle_) : nullptr;
  if (object_ == nullptr) {
    ReportFatalScriptError("オブジェクト制御中にハンドルが削除されました", *GetOwner());
  }
  ProcessMessages();
  if (end_by_input_) ReadEndInput();
  std::int32_t result = -1;
  // When waits are not permitted the object is left where it is, without a final update, and -1 is
  // reported.
  if (IsWaitPermitted()) {
    // An end request does not wait for the deadline, so the end state is applied in this very
    // step.
    if (!IsDeadlinePassed() && !IsEndRequested()) return 0;
    const bool ended = UpdateControl() == 1;
    RequestRedrawIfChanged();
    ++updates_;
    if (!ended) return 0;
    result = IsEndRequested() ? 1 : 0;
  }
  // The rate is pushed before the result: 30 updates over a length of 500 give 60. The length is
  // at least 1 after setup, which keeps the division valid.
  GetOwner()->Push(static_cast<std::uint32_t>(std::uint64_t{updates_} * 1000 / length_));
  GetOwner()->Push(static_cast<std::uint32_t>(result));
  return 1;
}

void CProcCtrlDspObj::AdvanceElapsed() {
  if (IsEndRequested()) {
    elapsed_ = length_;
    return;
  }
  std::uint32_t elapsed = GetTime() - start_time_;
  if (step_limit_ != 0) {
    // After a stall the control catches up in bounded steps instead of jumping: with a step
    // interval of 33 and 100 ms on the clock, successive updates reach 33, 66 and 99.
    elapsed = std::min(elapsed, next_allowed_);
    next_allowed_ = elapsed + step_interval_;
  }
  elapsed_ = std::min(elapsed, length_);
}

std::uint32_t CProcCtrlDspObj::LevelAlong(std::uint32_t curve_value) const {
  return static_cast<std::uint32_t>(
      Along(static_cast<std::int32_t>(start_level_), delta_level_, curve_value));
}

// Linear, and exactly (start + delta) << 16 at the end.
std::uint32_t CProcCtrlDspObj::ParameterAt() const {
  // Multiplied before dividing to keep the fraction: start 10, delta 5 and elapsed 100 of 200 give
  // 819200, which is 12.5 in 16.16.
  return static_cast<std::uint32_t>(std::int64_t{elapsed_} * delta_parameter_ * 65536 / length_ +
                                    (std::int64_t{start_parameter_} << 16));
}

std::uint32_t CProcCtrlDspObj::UpdateControl() {
  AdvanceElapsed();
  std::int32_t x;
  std::int32_t y;
  std::uint32_t level;
  // The end state is computed without the curves, so the target is met exactly whatever value a
  // curve would return.
  if (elapsed_ == length_) {
    x = static_cast<std::int32_t>(start_x_ + delta_x_);
    y = static_cast<std::int32_t>(start_y_ + delta_y_);
    level = start_level_ + static_cast<std::uint32_t>(delta_level_);
  } else {
    // Progress is a fraction of 1 << 24, formed in 64 bits: 250 of 1000 gives 4194304.
    const auto progress = static_cast<std::uint32_t>((std::uint64_t{elapsed_} << 24) / length_);
    const std::uint32_t position = CalcTransitionCurve(progress, position_curve_);
    x = Along(start_x_, delta_x_, position);
    y = Along(start_y_, delta_y_, position);
    level = LevelAlong(CalcTransitionCurve(progress, level_curve_));
  }
  const std::uint32_t parameter = ParameterAt();
  if (x != last_x_ || y != last_y_ || level != last_level_ || parameter != last_parameter_) {
    last_x_ = x;
    last_y_ = y;
    last_level_ = level;
    last_parameter_ = parameter;
    // Invalidated before and after the change, so that both the area left and the area entered are
    // drawn again.
    object_->Invalidate();
    object_->MoveTo(x, y);
    object_->SetEffectLevel(level);
    object_->SetTransformParam(1, parameter);
    object_->Invalidate();
    MarkChanged();
  }
  SetTimeout(1);
  return elapsed_ == length_ ? 1 : 0;
}

std::uint32_t CProcCtrlDspObj::AdvanceFrames() {
  std::uint32_t frames = 0;
  while (IsDeadlinePassed() && elapsed_ + frames < length_) {
    // Counts one frame for each interval the deadline lies behind. With three frames due and a
    // step limit of 2, two are counted and the timeout starts anew, so the third is dropped.
    ExtendDeadline(interval_);
    ++frames;
    if (step_limit_ != 0 && frames >= step_limit_) {
      if (IsDeadlinePassed()) SetTimeout(interval_);
      break;
    }
  }
  elapsed_ += frames;
  if (elapsed_ >= length_ && IsDeadlinePassed()) SetTimeout(interval_);
  return elapsed_ >= length_ ? 1 : 0;
}

void CProcCtrlDspObj::MoveObject(std::int32_t x, std::int32_t y) {
  // Compares with the position applied last, not with the object's own, so a move made elsewhere
  // goes unnoticed here.
  if (x == last_x_ && y == last_y_) return;
  last_x_ = x;
  last_y_ = y;
  object_->Invalidate();
  object_->MoveTo(x, y);
  object_->Invalidate();
  MarkChanged();
}

}  // namespace kve
