// $9020-$902C: timed control of a display object. Each row builds a procedure that fades, moves
// or shakes the object over time, hands it to the thread and returns 2, so the thread waits for
// it and its first step runs in the same frame. A rate of 0 and an unknown handle are refused
// before any procedure exists; a refused configuration destroys the procedure before the
// message, and the thread keeps its earlier one.
#include <cstring>
#include <memory>
#include <vector>

#include "display/control/dsp_obj_control.h"
#include "display/control/dsp_obj_curved_move.h"
#include "display/control/dsp_obj_shake.h"
#include "display/control/dsp_obj_spline_move.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/shake_failures.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr std::uint32_t kNoStepLimit = 0;

// The procedure for the object, after the builder's checks (which end the script on refusal).
template <typename Procedure>
std::unique_ptr<Procedure> BeginControl(CThread& t, std::uint32_t handle, std::uint32_t rate) {
  switch (CheckTimedControl(handle, rate)) {
    case kTimedControlNoRate:
      ReportFatalScriptErrorF(t, display_messages::kFrameRate, 0);
    case kTimedControlNoObject:
      ReportFatalScriptError(display_messages::kObjectHandle, t);
    default:
      return std::make_unique<Procedure>(&t, handle);
  }
}

std::uint32_t StartControl(CThread& t, std::unique_ptr<CProcCtrlDspObj> control,
                           std::uint32_t end_by_input, std::uint32_t input_priority) {
  HandOverTimedControl(t, std::move(control), end_by_input, input_priority);
  return kHandlerReexamine;
}

// The fades and moves check the input priority and the level.
std::unique_ptr<CProcCtrlDspObj> BeginPlainControl(CThread& t, std::uint32_t handle,
                                                   std::uint32_t level, std::uint32_t rate,
                                                   std::uint32_t input_priority) {
  CheckPriority(input_priority, t);
  CheckEffectLevel(level, t);
  return BeginControl<CProcCtrlDspObj>(t, handle, rate);
}

std::uint32_t FadeObject(CThread& t) {
  const auto [handle, level, length, rate, end_by_input, priority] =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  auto control = BeginPlainControl(t, handle, level, rate, priority);
  control->SetupFade(level, length, rate, kNoStepLimit);
  return StartControl(t, std::move(control), end_by_input, priority);
}

std::uint32_t FadeObjectStepped(CThread& t) {
  const auto [handle, level, length, rate, step, end_by_input, priority] =
      PopArguments<Handle, Word, Word, Word, Word, Word, Word>(t);
  auto control = BeginPlainControl(t, handle, level, rate, priority);
  control->SetupFade(level, length, rate, step);
  return StartControl(t, std::move(control), end_by_input, priority);
}

std::uint32_t MoveObjectTimed(CThread& t) {
  const auto [handle, x, y, curve, level, length, rate, end_by_input, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word, Word, Word, Word>(t);
  auto control = BeginPlainControl(t, handle, level, rate, priority);
  control->SetupMove(x, y, curve, level, length, rate, kNoStepLimit);
  return StartControl(t, std::move(control), end_by_input, priority);
}

std::uint32_t MoveObjectStepped(CThread& t) {
  const auto [handle, x, y, curve, level, length, rate, step, end_by_input, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word, Word, Word, Word, Word>(t);
  auto control = BeginPlainControl(t, handle, level, rate, priority);
  control->SetupMove(x, y, curve, level, length, rate, step);
  return StartControl(t, std::move(control), end_by_input, priority);
}

std::uint32_t MoveObjectCurved(CThread& t) {
  const auto [handle, via_x, via_y, x, y, curve, level, length, rate, step, end_by_input,
              priority] =
      PopArguments<Handle, Int, Int, Int, Int, Word, Word, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  auto control = BeginControl<CProcCtrlDspObjSp>(t, handle, rate);
  if (control->SetupCurvedMove(via_x, via_y, x, y, curve, level, length, rate, step) != 0) {
    control.reset();
    ReportFatalScriptErrorF(t,
                            "指定された経由Ｘ座標 [ %d ] / 目標Ｘ座標 [ %d ] ではＸ方向のベクトルの"
                            "一貫性がとれません",
                            via_x, x);
  }
  return StartControl(t, std::move(control), end_by_input, priority);
}

std::uint32_t TransitionObject(CThread& t) {
  const auto [handle, x, y, curve, level, level_curve, parameter, length, rate, step, end_by_input,
              priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word, Int, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckAdditionLevel(static_cast<std::uint32_t>(parameter), t);
  CheckEffectLevel(level, t);
  auto control = BeginControl<CProcCtrlDspObj>(t, handle, rate);
  control->SetupTransition(x, y, curve, level, level_curve, parameter, length, rate, step);
  return StartControl(t, std::move(control), end_by_input, priority);
}

// count records of four words (x, y, z in logical 16.16, one spare); count x 16 bytes, computed
// in 64 bits, must lie behind the pointer.
std::uint32_t MoveObjectAlongPath(CThread& t) {
  const auto [handle, count, points, curve, level, mode, parameter, length, rate, step,
              end_by_input, priority] =
      PopArguments<Handle, Int, Word, Word, Word, Word, Int, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckAdditionLevel(static_cast<std::uint32_t>(parameter), t);
  CheckEffectLevel(level, t);
  if (count < 1) ReportFatalScriptErrorF(t, "無効な座標数 [ %d ] が指定されました", count);
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(count)} * 16;
  // The records are checked before anything is allocated for them.
  const void* records = AccessScriptMemory(points, bytes, t);
  std::vector<LogicalPoint> path(static_cast<std::size_t>(count));
  std::memcpy(path.data(), records, bytes);
  auto control = BeginControl<CProcCtrlDspObjBC>(t, handle, rate);
  control->SetupPath(count, path.data(), curve, level, mode, parameter, length, rate, step);
  return StartControl(t, std::move(control), end_by_input, priority);
}

// A rate of 0 is the one-line rate message; a rate below the frequency the two-line one.
std::uint32_t ShakeObject(CThread& t) {
  const auto [handle, pattern, amplitude, frequency, repeats, damping, rate, end_by_input,
              priority] = PopArguments<Handle, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  auto control = BeginControl<CProcShakeDspObj>(t, handle, rate);
  const std::uint32_t code = control->Setup(pattern, amplitude, frequency, repeats, damping, rate);
  if (code != 0) control.reset();
  ReportShakeSettingFailure(t, code, pattern, frequency, repeats);
  switch (code) {
    case kShakeBadRate:
      ReportFatalScriptErrorF(
          t,
          "無効なフレームレート [ %d ] が指定されました\n\nフレームレートは周波数と等しいか高くなけ"
          "ればなりません",
          static_cast<std::int32_t>(rate));
    default:
      return StartControl(t, std::move(control), end_by_input, priority);
  }
}

constexpr InstructionRow kRows[] = {
    {0x20, FadeObject, "FADE_OBJECT"},
    {0x21, MoveObjectTimed, "MOVE_OBJECT_TIMED"},
    {0x22, FadeObjectStepped, "FADE_OBJECT_STEPPED"},
    {0x23, MoveObjectStepped, "MOVE_OBJECT_STEPPED"},
    {0x24, MoveObjectCurved, "MOVE_OBJECT_CURVED"},
    {0x28, TransitionObject, "TRANSITION_OBJECT"},
    {0x29, MoveObjectAlongPath, "MOVE_OBJECT_ALONG_PATH"},
    {0x2C, ShakeObject, "SHAKE_OBJECT"},
};

}  // namespace

std::span<const InstructionRow> ObjectControlInstructionRows() { return kRows; }

}  // namespace kve
