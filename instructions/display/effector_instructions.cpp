// $9160-$9169: effectors, the full-screen effect objects.
#include <array>

#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// A named array because CreateRow takes the message as a template argument, and a string literal
// cannot be one.
constexpr char kEffectorsFull[] = "これ以上、エフェクターオブジェクトを生成する事は出来ません";

// Reinterprets a popped 32-bit word as signed, so 0xFFFFFFFF becomes -1. The braced parameter
// lists below need the explicit cast, since braces refuse an implicit narrowing from unsigned to
// signed.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Being [[noreturn]], it can stand as the last statement of a case without a break.
[[noreturn]] void ReportEffectorHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kEffectorHandle, t);
}

// Takes the level first but checks the priority first, so when both are bad the priority is the
// one reported.
void CheckLevelAndPriority(std::uint32_t level, std::uint32_t priority, CThread& t) {
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
}

// Codes 1 and 2 refuse the first and second bitmap as such; 3 and 4 refuse them for not being a
// vector map or not fitting the screen size. Each message prints the bitmap it concerns.
std::uint32_t SetEffectorVectorMaps(CThread& t) {
  const auto [handle, first, second, level, interpolate, priority] =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  CheckLevelAndPriority(level, priority, t);
  // The values fill the parameter block by position and all have the same type, so swapping two of
  // them would still compile. Here the level comes before the interpolation flag; the stretch
  // effect has them the other way round.
  switch (DisplayManager(t).SetEffectorVectorMaps(
      handle, {S(first), S(second), S(level), S(interpolate), S(priority)})) {
    case 1:
      ReportFatalScriptErrorF(t, "第一ベクトルマップとして指定されたビットマップ [ %d ] は無効です",
                              S(first));
    case 2:
      ReportFatalScriptErrorF(t, "第二ベクトルマップとして指定されたビットマップ [ %d ] は無効です",
                              S(second));
    case 3:
      ReportFatalScriptErrorF(t,
                              "第一ベクトルマップとして指定されたビットマップ [ %d ] "
                              "はベクトルマップではない、\n\n若しくはスクリーンサイズとピクセル数"
                              "が一致していません",
                              S(first));
    case 4:
      ReportFatalScriptErrorF(t,
                              "第二ベクトルマップとして指定されたビットマップ [ %d ] "
                              "はベクトルマップではない、\n\n若しくはスクリーンサイズとピクセル数"
                              "が一致していません",
                              S(second));
    case -1:
      ReportEffectorHandle(t);
    // Any code without a case of its own counts as success and the script goes on.
    default:
      return kHandlerNext;
  }
}

// Only the gradation type has a refusal of its own, code 5; level and priority are checked before
// the manager is called.
std::uint32_t SetEffectorGradation(CThread& t) {
  const auto [handle, type, level, priority] = PopArguments<Handle, Word, Word, Word>(t);
  CheckLevelAndPriority(level, priority, t);
  switch (DisplayManager(t).SetEffectorGradation(handle, {S(type), S(level), S(priority)})) {
    case 5:
      ReportFatalScriptErrorF(t, "指定されたグラデーションタイプ [ %d ] は無効です", S(type));
    case -1:
      ReportEffectorHandle(t);
    default:
      return kHandlerNext;
  }
}

// One bitmap serves as both vector and distance map, so codes 1 and 3 print the same number. Codes
// 6 and 7 refuse the distance and the ripple on their own, and 8 refuses the pairing of ripple and
// map.
std::uint32_t SetEffectorRipple(CThread& t) {
  const auto [handle, map, distance, ripple, level, priority] =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  CheckLevelAndPriority(level, priority, t);
  switch (DisplayManager(t).SetEffectorRipple(
      handle, {S(map), S(distance), S(ripple), S(level), S(priority)})) {
    case 1:
      ReportFatalScriptErrorF(
          t, "ベクトル＆ディスタンスマップとして指定されたビットマップ [ %d ] は無効です", S(map));
    case 3:
      ReportFatalScriptErrorF(t,
                              "指定されたビットマップ [ %d ] "
                              "はベクトル＆ディスタンスマップではない、\n\n或いはスクリーンサイズ"
                              "と一致していません",
                              S(map));
    case 6:
      ReportFatalScriptErrorF(t, "無効なディスタンスの最大値 [ %d ] が指定されました", S(distance));
    case 7:
      ReportFatalScriptErrorF(t, "指定された波紋 [ %d ] は登録されていません", S(ripple));
    case 8:
      // The ripple is printed first and the map second, against the order in which they are
      // popped: map 12 with ripple 3 prints 3, then 12.
      ReportFatalScriptErrorF(
          t, "指定された波紋 [ %d ] はベクトル＆ディスタンスマップ [ %d ] に適合しません",
          S(ripple), S(map));
    case -1:
      ReportEffectorHandle(t);
    default:
      return kHandlerNext;
  }
}

// Position, angle and scales are popped as signed values and go through unchanged; only the three
// words after them need the cast. Code 9 prints both scales, whichever of them was refused.
std::uint32_t SetEffectorStretch(CThread& t) {
  const auto [handle, x, y, angle, scale_x, scale_y, interpolate, level, priority] =
      PopArguments<Handle, Int, Int, Int, Int, Int, Word, Word, Word>(t);
  CheckLevelAndPriority(level, priority, t);
  switch (DisplayManager(t).SetEffectorStretch(
      handle, {x, y, angle, scale_x, scale_y, S(interpolate), S(level), S(priority)})) {
    case 9:
      ReportFatalScriptErrorF(t, "無効な伸縮倍率 [ %d , %d ] が指定されました", scale_x, scale_y);
    case -1:
      ReportEffectorHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetEffectorPlain(CThread& t) {
  const auto [handle, level, priority] = PopArguments<Handle, Word, Word>(t);
  CheckLevelAndPriority(level, priority, t);
  // With no further values to refuse, -1 for the handle is the only code that ends the script.
  if (DisplayManager(t).SetEffectorPlain(handle, level, priority) == -1) ReportEffectorHandle(t);
  return kHandlerNext;
}

// The numbers are the low bytes of the instruction codes, so 0x65 is $9165. Create, delete and
// display-state rows come from shared templates, given the manager method and the message for a
// failure.
constexpr InstructionRow kRows[] = {
    {0x60, CreateRow<&DCDspObjMngr::CreateEffector, kEffectorsFull>, "CREATE_EFFECTOR"},
    {0x61, DeleteRow<&DCDspObjMngr::DeleteEffector, display_messages::kEffectorHandle>,
     "DELETE_EFFECTOR"},
    {0x64,
     DisplayStateRow<&DCDspObjMngr::SetEffectorDisplayState, display_messages::kEffectorHandle>,
     "SET_EFFECTOR_DISPLAY_STATE"},
    {0x65, SetEffectorVectorMaps, "SET_EFFECTOR_VECTOR_MAPS"},
    {0x66, SetEffectorGradation, "SET_EFFECTOR_GRADATION"},
    {0x67, SetEffectorRipple, "SET_EFFECTOR_RIPPLE"},
    {0x68, SetEffectorStretch, "SET_EFFECTOR_STRETCH"},
    {0x69, SetEffectorPlain, "SET_EFFECTOR_PLAIN"},
};

}  // namespace

std::span<const InstructionRow> EffectorInstructionRows() { return kRows; }

}  // namespace kve
