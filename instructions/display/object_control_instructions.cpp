// $9020-$902C: timed control of a display object. Each row builds a procedure that fades, moves
// or shakes the object over time, hands it to the thread and returns 2, so the thread waits for
// it and its first step runs in the same frame. A rate of 0 and an unknown handle are refused
// before any procedure exists; a refused configuration leaves the thread's earlier procedure.
#include <cstring>
#include <tuple>
#include <vector>

#include "display/control/dsp_obj_control.h"
#include "display/control/dsp_obj_curved_move.h"
#include "display/control/dsp_obj_shake.h"
#include "display/control/dsp_obj_spline_move.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr std::uint32_t kNoStepLimit = 0;

// The builder's refusals that every row shares; anything else is the row's own.
std::uint32_t Finish(CThread& t, std::uint32_t code, std::uint32_t rate) {
  if (code == kTimedControlNoRate)
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, static_cast<std::int32_t>(rate));
  if (code == kTimedControlNoObject) ReportFatalScriptError(display_messages::kObjectHandle, t);
  return kHandlerReexamine;
}

// The fades and moves: input priority and level checked, then the control configured.
template <typename Setup>
std::uint32_t PlainControl(CThread& t, std::uint32_t handle, std::uint32_t level,
                           std::uint32_t rate, std::uint32_t end_by_input,
                           std::uint32_t input_priority, Setup&& setup) {
  CheckPriority(input_priority, t);
  CheckEffectLevel(level, t);
  return Finish(t,
                BuildTimedControl<CProcCtrlDspObj>(t, handle, rate, end_by_input, input_priority,
                                                   [&](CProcCtrlDspObj& control) {
                                                     setup(control);
                                                     return 0u;
                                                   }),
                rate);
}

std::uint32_t FadeObject(CThread& t) {
  std::uint32_t handle = 0;
  std::uint32_t level = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, level, length, rate, end_by_input, priority) =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  return PlainControl(t, handle, level, rate, end_by_input, priority,
                      [&](CProcCtrlDspObj& c) { c.SetupFade(level, length, rate, kNoStepLimit); });
}

std::uint32_t FadeObjectStepped(CThread& t) {
  std::uint32_t handle = 0;
  std::uint32_t level = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t step = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, level, length, rate, step, end_by_input, priority) =
      PopArguments<Handle, Word, Word, Word, Word, Word, Word>(t);
  return PlainControl(t, handle, level, rate, end_by_input, priority,
                      [&](CProcCtrlDspObj& c) { c.SetupFade(level, length, rate, step); });
}

std::uint32_t MoveObjectTimed(CThread& t) {
  std::uint32_t handle = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t curve = 0;
  std::uint32_t level = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, x, y, curve, level, length, rate, end_by_input, priority) =
      PopArguments<Handle, Int, Int, Word, Word, Word, Word, Word, Word>(t);
  return PlainControl(t, handle, level, rate, end_by_input, priority, [&](CProcCtrlDspObj& c) {
    c.SetupMove(x, y, curve, level, length, rate, kNoStepLimit);
  });
}

std::uint32_t MoveObjectStepped(CThread& t) {
  std::uint32_t handle = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t curve = 0;
  std::uint32_t level = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t step = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, x, y, curve, level, length, rate, step, end_by_input, priority) =
      PopArguments<Handle, Int, Int, Word, Word, Word, Word, Word, Word, Word>(t);
  return PlainControl(t, handle, level, rate, end_by_input, priority, [&](CProcCtrlDspObj& c) {
    c.SetupMove(x, y, curve, level, length, rate, step);
  });
}

std::uint32_t MoveObjectCurved(CThread& t) {
  std::uint32_t handle = 0;
  std::int32_t via_x = 0;
  std::int32_t via_y = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t curve = 0;
  std::uint32_t level = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t step = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, via_x, via_y, x, y, curve, level, length, rate, step, end_by_input, priority) =
      PopArguments<Handle, Int, Int, Int, Int, Word, Word, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  const std::uint32_t code = BuildTimedControl<CProcCtrlDspObjSp>(
      t, handle, rate, end_by_input, priority, [&](CProcCtrlDspObjSp& control) {
        return control.SetupCurvedMove(via_x, via_y, x, y, curve, level, length, rate, step);
      });
  if (code == kCurvedMoveBadCurve)
    ReportFatalScriptErrorF(t,
                            "指定された経由Ｘ座標 [ %d ] / 目標Ｘ座標 [ %d ] ではＸ方向のベクトルの"
                            "一貫性がとれません",
                            via_x, x);
  return Finish(t, code, rate);
}

std::uint32_t TransitionObject(CThread& t) {
  std::uint32_t handle = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t curve = 0;
  std::uint32_t level = 0;
  std::uint32_t level_curve = 0;
  std::int32_t parameter = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t step = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, x, y, curve, level, level_curve, parameter, length, rate, step, end_by_input,
           priority) =
      PopArguments<Handle, Int, Int, Word, Word, Word, Int, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckAdditionLevel(static_cast<std::uint32_t>(parameter), t);
  CheckEffectLevel(level, t);
  return Finish(t,
                BuildTimedControl<CProcCtrlDspObj>(t, handle, rate, end_by_input, priority,
                                                   [&](CProcCtrlDspObj& control) {
                                                     control.SetupTransition(x, y, curve, level,
                                                                             level_curve, parameter,
                                                                             length, rate, step);
                                                     return 0u;
                                                   }),
                rate);
}

// count records of four words (x, y, z in logical 16.16, one spare); count x 16 bytes, computed
// in 64 bits, must lie behind the pointer.
std::uint32_t MoveObjectAlongPath(CThread& t) {
  std::uint32_t handle = 0;
  std::int32_t count = 0;
  std::uint32_t points = 0;
  std::uint32_t curve = 0;
  std::uint32_t level = 0;
  std::uint32_t mode = 0;
  std::int32_t parameter = 0;
  std::uint32_t length = 0;
  std::uint32_t rate = 0;
  std::uint32_t step = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, count, points, curve, level, mode, parameter, length, rate, step, end_by_input,
           priority) =
      PopArguments<Handle, Int, Word, Word, Word, Word, Int, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckAdditionLevel(static_cast<std::uint32_t>(parameter), t);
  CheckEffectLevel(level, t);
  if (count < 1) ReportFatalScriptErrorF(t, "無効な座標数 [ %d ] が指定されました", count);
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(count)} * 16;
  const std::uint8_t* records = AccessScriptMemory(points, bytes, t);
  std::vector<LogicalPoint> path(static_cast<std::size_t>(count));
  std::memcpy(path.data(), records, bytes);
  return Finish(t,
                BuildTimedControl<CProcCtrlDspObjBC>(t, handle, rate, end_by_input, priority,
                                                     [&](CProcCtrlDspObjBC& control) {
                                                       return control.SetupPath(
                                                           count, path.data(), curve, level, mode,
                                                           parameter, length, rate, step);
                                                     }),
                rate);
}

// A rate of 0 is the one-line rate message; a rate below the frequency the two-line one.
std::uint32_t ShakeObject(CThread& t) {
  std::uint32_t handle = 0;
  std::uint32_t pattern = 0;
  std::uint32_t amplitude = 0;
  std::uint32_t frequency = 0;
  std::uint32_t repeats = 0;
  std::uint32_t damping = 0;
  std::uint32_t rate = 0;
  std::uint32_t end_by_input = 0;
  std::uint32_t priority = 0;
  std::tie(handle, pattern, amplitude, frequency, repeats, damping, rate, end_by_input, priority) =
      PopArguments<Handle, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  const std::uint32_t code = BuildTimedControl<CProcShakeDspObj>(
      t, handle, rate, end_by_input, priority, [&](CProcShakeDspObj& shake) {
        return shake.Setup(pattern, amplitude, frequency, repeats, damping, rate);
      });
  if (rate == 0 && (code == kTimedControlNoRate || code == kShakeBadRate))
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, 0);
  switch (code) {
    case kShakeBadPattern:
      ReportFatalScriptErrorF(t, "無効な振動パターン [ %d ] が指定されました",
                              static_cast<std::int32_t>(pattern));
    case kShakeBadFrequency:
      ReportFatalScriptErrorF(t, "無効な周波数 [ %d ] が指定されました",
                              static_cast<std::int32_t>(frequency));
    case kShakeBadRepeats:
      ReportFatalScriptErrorF(t, "無効な繰り返し回数 [ %d ] が指定されました",
                              static_cast<std::int32_t>(repeats));
    case kShakeBadRate:
      ReportFatalScriptErrorF(
          t,
          "無効なフレームレート [ %d ] が指定されました\n\nフレームレートは周波数と等しいか高くなけ"
          "ればなりません",
          static_cast<std::int32_t>(rate));
    default:
      return Finish(t, code, rate);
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
