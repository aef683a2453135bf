// $C040-$C04F rain screens and the rain painting rate.
#include <array>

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

constexpr char kScreensFull[] = "これ以上、レインスクリーンオブジェクトを生成することはできません";

std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

[[noreturn]] void ReportScreenHandle(CThread& t) { ReportFatalScriptError(kRainScreenHandle, t); }

std::uint32_t CreateScreen(CThread& t) {
  const auto [width, height] = PopArguments<Word, Word>(t);
  std::uint32_t handle = 0;
  switch (DisplayManager(t).CreateRainScrn(&handle, width, height)) {
    case 0:
      t.Push(handle);
      return kHandlerNext;
    case 1:
      ReportFatalScriptError(kScreensFull, t);
    default:
      ReportFatalScriptErrorF(t, "無効なスクリーンサイズ [ %d , %d ] が指定されました", S(width),
                              S(height));
  }
}

std::uint32_t StartScreen(CThread& t) {
  const auto [handle, ms] = PopArguments<Handle, Word>(t);
  if (DisplayManager(t).StartRainScrn(handle, ms) == 0) ReportScreenHandle(t);
  return kHandlerNext;
}

std::uint32_t SetMask(CThread& t) {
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
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  if (DisplayManager(t).PlaceRainScrn(handle, x, y, mode, level, priority) == -1)
    ReportScreenHandle(t);
  return kHandlerNext;
}

// A setter's answer: the refused value's message (code 3, the format given), the invalid
// handle's (-1); a value stored before the start (2) is no failure.
std::uint32_t Finish(std::int32_t code, const char* refused, std::int32_t value, CThread& t) {
  if (code == 3 && refused != nullptr) ReportFatalScriptErrorF(t, refused, value);
  if (code == -1) ReportScreenHandle(t);
  return kHandlerNext;
}

std::uint32_t SetArea(CThread& t) {
  std::array<std::int32_t, 6> area{};
  for (std::size_t i = area.size(); i-- > 0;) area[i] = S(t.Pop());
  const auto [handle] = PopArguments<Handle>(t);
  return Finish(DisplayManager(t).SetRainScrnArea(handle, area), nullptr, 0, t);
}

std::uint32_t SetFallPerStage(CThread& t) {
  const auto [handle, distance] = PopArguments<Handle, Int>(t);
  return Finish(DisplayManager(t).SetRainScrnFallPerStage(handle, distance),
                "無効なステージ当たりの落下距離 [ %d ] が指定されました", distance, t);
}

std::uint32_t SetDropLength(CThread& t) {
  const auto [handle, length] = PopArguments<Handle, Int>(t);
  return Finish(DisplayManager(t).SetRainScrnDropLength(handle, length),
                "無効な雨の長さ [ %d ] が指定されました", length, t);
}

std::uint32_t SetColour(CThread& t) {
  const auto [handle, colour] = PopArguments<Handle, Word>(t);
  return Finish(DisplayManager(t).SetRainScrnColor(handle, colour), nullptr, 0, t);
}

std::uint32_t SetDropsPerStage(CThread& t) {
  const auto [handle, count] = PopArguments<Handle, Word>(t);
  return Finish(DisplayManager(t).SetRainScrnDropsPerStage(handle, count), nullptr, 0, t);
}

std::uint32_t SetStagePeriod(CThread& t) {
  const auto [handle, ms] = PopArguments<Handle, Word>(t);
  return Finish(DisplayManager(t).SetRainScrnStagePeriod(handle, ms),
                "無効なステージ当たりの時間 [ %d ] が指定されました", S(ms), t);
}

std::uint32_t SetViewPosition(CThread& t) {
  const auto [handle, x, y, z] = PopArguments<Handle, Int, Int, Int>(t);
  return Finish(DisplayManager(t).SetRainScrnViewPosition(handle, x, y, z), nullptr, 0, t);
}

std::uint32_t SetViewAngles(CThread& t) {
  const auto [handle, a, b, c] = PopArguments<Handle, Int, Int, Int>(t);
  return Finish(DisplayManager(t).SetRainScrnViewAngles(handle, a, b, c), nullptr, 0, t);
}

std::uint32_t SetProjection(CThread& t) {
  const auto [handle, value] = PopArguments<Handle, Int>(t);
  return Finish(DisplayManager(t).SetRainScrnProjection(handle, value),
                "無効なプロジェクション値 [ %d ] が指定されました", value, t);
}

std::uint32_t SetFrameRate(CThread& t) {
  const auto [active, fps] = PopArguments<Word, Word>(t);
  if (SetRainFrameRate(active, fps) == 0)
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, S(fps));
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0x40, CreateScreen, "CREATE_RAIN_SCREEN"},
    {0x41, DeleteRow<&DCDspObjMngr::DeleteRainScrn, kRainScreenHandle>, "DELETE_RAIN_SCREEN"},
    {0x42, StartScreen, "START_RAIN_SCREEN"},
    {0x43, SetMask, "SET_RAIN_SCREEN_MASK"},
    {0x44, DisplayStateRow<&DCDspObjMngr::SetRainScrnDisplayState, kRainScreenHandle>,
     "SET_RAIN_SCREEN_DISPLAY_STATE"},
    {0x45, PlaceScreen, "PLACE_RAIN_SCREEN"},
    {0x46, SetArea, "SET_RAIN_AREA"},
    {0x47, SetFallPerStage, "SET_RAIN_FALL_PER_STAGE"},
    {0x48, SetDropLength, "SET_RAIN_DROP_LENGTH"},
    {0x49, SetColour, "SET_RAIN_COLOR"},
    {0x4A, SetDropsPerStage, "SET_RAIN_DROPS_PER_STAGE"},
    {0x4B, SetStagePeriod, "SET_RAIN_STAGE_PERIOD"},
    {0x4C, SetViewPosition, "SET_RAIN_VIEW_POSITION"},
    {0x4D, SetViewAngles, "SET_RAIN_VIEW_ANGLES"},
    {0x4E, SetProjection, "SET_RAIN_PROJECTION"},
    {0x4F, SetFrameRate, "SET_RAIN_FRAME_RATE"},
};

}  // namespace

std::span<const InstructionRow> RainInstructionRows() { return kRows; }

}  // namespace kve
