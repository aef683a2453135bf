// $C040-$C04F rain screens and the rain painting rate.
#include <array>
#include <tuple>

#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/particle_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

using display_messages::kRainScreenHandle;

// Passed to SizedCreateRow as a template argument, which needs a named object with static storage
// and not a literal.
constexpr char kScreensFull[] = "これ以上、レインスクリーンオブジェクトを生成することはできません";

std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Declared noreturn so that the switch in SetMask can use it as the end of a case.
[[noreturn]] void ReportScreenHandle(CThread& t) { ReportFatalScriptError(kRainScreenHandle, t); }

std::uint32_t StartScreen(CThread& t) {
  const auto [handle, ms] = PopArguments<Handle, Word>(t);
  // Starting answers 0 for an invalid handle, whereas most setters in these rows answer -1. The
  // test has to match the method called.
  if (DisplayManager(t).StartRainScrn(handle, ms) == 0) ReportScreenHandle(t);
  return kHandlerNext;
}

std::uint32_t SetMask(CThread& t) {
  // The bitmap is popped as a plain Word and its existence is judged by the manager, whose code 4
  // leads to the message for a missing mask. Code 5 covers both a mask that is not greyscale and
  // one whose size differs from the screen's.
  const auto [handle, bitmap] = PopArguments<Handle, Word>(t);
  switch (DisplayManager(t).SetRainScrnMask(handle, bitmap)) {
    case 4:
      ReportFatalScriptErrorF(t, "指定されたマスキング用ビットマップ [ %d ] は存在しません",
                              S(bitmap));
    case 5:
      ReportFatalScriptErrorF(
          t,
          "指定されたマスキング用ビットマップ [ %d ] "
          "はグレイスケールではない、或いはレインスクリーンとサイズが一致しません",
          S(bitmap));
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t PlaceScreen(CThread& t) {
  const auto [handle, x, y, mode, level, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word>(t);
  // The three values are checked before the manager is called, priority first, so a refused value
  // leaves the screen where it was and hides an invalid handle.
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  // The invalid handle is -1 here, not 0 as in the particle screens' version, so the two handlers
  // cannot share a test.
  if (DisplayManager(t).PlaceRainScrn(handle, x, y, mode, level, priority) == -1)
    ReportScreenHandle(t);
  return kHandlerNext;
}

// A setter with the handle and its values: a refused value ends the script with the message
// (when the row has one) about the first value, the invalid handle with its own; a value stored
// before the start (2) is no failure.
template <auto set, const char* refused, typename... Kinds>
std::uint32_t SetterRow(CThread& t) {
  // The handle is element 0 of the tuple and the first value element 1, which is the one printed
  // on refusal. std::apply spreads the tuple into the call, so setters with one value or three fit
  // the same template.
  const auto arguments = PopArguments<Handle, Kinds...>(t);
  const std::int32_t code =
      std::apply([&](auto... values) { return (DisplayManager(t).*set)(values...); }, arguments);
  // Rows given nullptr compile without this test, so a code 3 from their setter would pass as
  // success. A setter that can refuse its value therefore needs a message in its row.
  if constexpr (refused != nullptr) {
    if (code == 3) {
      ReportFatalScriptErrorF(t, refused, static_cast<std::int32_t>(std::get<1>(arguments)));
    }
  }
  if (code == -1) ReportScreenHandle(t);
  return kHandlerNext;
}

std::uint32_t SetArea(CThread& t) {
  std::array<std::int32_t, 6> area{};
  // The six values lie above the handle and are popped from index 5 down to 0, which restores the
  // order in which the script pushed them.
  for (std::size_t i = area.size(); i-- > 0;) area[i] = S(t.Pop());
  const auto [handle] = PopArguments<Handle>(t);
  if (DisplayManager(t).SetRainScrnArea(handle, area) == -1) ReportScreenHandle(t);
  return kHandlerNext;
}

// The rows' refusal texts are named arrays because SetterRow takes them as template arguments.
// Each has a single %d, filled with the first value after the handle.
constexpr char kFallRefused[] = "無効なステージ当たりの落下距離 [ %d ] が指定されました";
constexpr char kLengthRefused[] = "無効な雨の長さ [ %d ] が指定されました";
constexpr char kPeriodRefused[] = "無効なステージ当たりの時間 [ %d ] が指定されました";
constexpr char kProjectionRefused[] = "無効なプロジェクション値 [ %d ] が指定されました";

std::uint32_t SetFrameRate(CThread& t) {
  const auto [active, fps] = PopArguments<Word, Word>(t);
  // Applies to all rain screens, so there is no handle to check. A rate outside 1 to 1000, such as
  // 0 or 1001, ends the script before the active switch is changed.
  if (SetRainFrameRate(active, fps) == 0)
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, S(fps));
  return kHandlerNext;
}

// The types after the message must match the setter's parameters after the handle. Int keeps a
// value signed and Word unsigned, and their number decides how much is taken from the stack, so
// one too few would read a value as the handle.
constexpr InstructionRow kRows[] = {
    {0x40,
     SizedCreateRow<&DCDspObjMngr::CreateRainScrn, kScreensFull, display_messages::kScreenSize>,
     "CREATE_RAIN_SCREEN"},
    {0x41, DeleteRow<&DCDspObjMngr::DeleteRainScrn, kRainScreenHandle>, "DELETE_RAIN_SCREEN"},
    {0x42, StartScreen, "START_RAIN_SCREEN"},
    {0x43, SetMask, "SET_RAIN_SCREEN_MASK"},
    {0x44, DisplayStateRow<&DCDspObjMngr::SetRainScrnDisplayState, kRainScreenHandle>,
     "SET_RAIN_SCREEN_DISPLAY_STATE"},
    {0x45, PlaceScreen, "PLACE_RAIN_SCREEN"},
    {0x46, SetArea, "SET_RAIN_AREA"},
    {0x47, SetterRow<&DCDspObjMngr::SetRainScrnFallPerStage, kFallRefused, Int>,
     "SET_RAIN_FALL_PER_STAGE"},
    {0x48, SetterRow<&DCDspObjMngr::SetRainScrnDropLength, kLengthRefused, Int>,
     "SET_RAIN_DROP_LENGTH"},
    {0x49, SetterRow<&DCDspObjMngr::SetRainScrnColor, nullptr, Word>, "SET_RAIN_COLOR"},
    {0x4A, SetterRow<&DCDspObjMngr::SetRainScrnDropsPerStage, nullptr, Word>,
     "SET_RAIN_DROPS_PER_STAGE"},
    {0x4B, SetterRow<&DCDspObjMngr::SetRainScrnStagePeriod, kPeriodRefused, Word>,
     "SET_RAIN_STAGE_PERIOD"},
    {0x4C, SetterRow<&DCDspObjMngr::SetRainScrnViewPosition, nullptr, Int, Int, Int>,
     "SET_RAIN_VIEW_POSITION"},
    {0x4D, SetterRow<&DCDspObjMngr::SetRainScrnViewAngles, nullptr, Int, Int, Int>,
     "SET_RAIN_VIEW_ANGLES"},
    {0x4E, SetterRow<&DCDspObjMngr::SetRainScrnProjection, kProjectionRefused, Int>,
     "SET_RAIN_PROJECTION"},
    {0x4F, SetFrameRate, "SET_RAIN_FRAME_RATE"},
};

}  // namespace

// Returns a view of the constant table, not a copy; the array has static storage and outlives any
// holder of the span.
std::span<const InstructionRow> RainInstructionRows() { return kRows; }

}  // namespace kve
