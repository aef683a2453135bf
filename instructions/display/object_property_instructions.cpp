// $9030-$903F: properties of any display object by handle, the background (handle 0) included.
#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/pointer_input.h"

namespace kve {
namespace {

using Setter = std::uint32_t (DCDspObjMngr::*)(std::uint32_t, std::uint32_t);
using PointSetter = std::uint32_t (DCDspObjMngr::*)(std::uint32_t, std::int32_t, std::int32_t);

// The setters that answer 1 done, 0 invalid handle.
void EndUnlessDone(std::uint32_t done, CThread& t) {
  // The report does not return, so callers may go straight on to kHandlerNext. A setter that
  // answers with other codes, such as -1 for a bad handle, must not be routed through here,
  // because every non-zero answer passes as done.
  if (done == 0) ReportFatalScriptError(display_messages::kObjectHandle, t);
}

// The setter is a template argument, so each instantiation is a plain function that a table row
// can hold. With level_checked the value is tested before the manager is called, and a refused
// level leaves the object untouched.
template <Setter setter, bool level_checked>
std::uint32_t SetValue(CThread& t) {
  const auto [handle, value] = PopArguments<Handle, Word>(t);
  if constexpr (level_checked) CheckEffectLevel(value, t);
  EndUnlessDone((DisplayManager(t).*setter)(handle, value), t);
  return kHandlerNext;
}

// Both coordinates are signed and reach the manager as popped; the handle is the one thing that
// can end the script here.
template <PointSetter setter>
std::uint32_t SetPoint(CThread& t) {
  const auto [handle, x, y] = PopArguments<Handle, Int, Int>(t);
  EndUnlessDone((DisplayManager(t).*setter)(handle, x, y), t);
  return kHandlerNext;
}

// The manager decides whether the id is known and whether a and b suit it. The cases need no break
// because the reports do not return, and a code not listed counts as success.
std::uint32_t SetObjectProperty(CThread& t) {
  const auto [handle, id, a, b] = PopArguments<Handle, Word, Word, Word>(t);
  switch (DisplayManager(t).SetObjectProperty(handle, id, a, b)) {
    case 5:
      ReportFatalScriptErrorF(t, "サポートされていないパラメータ番号 [ 0x%.8X ] が設定されました",
                              id);
    case 65535:
      // Each argument is printed twice, signed and in hexadecimal, which is why a and b are both
      // cast and passed raw: 0xFFFFFFFF appears as -1 ( 0xFFFFFFFF ).
      ReportFatalScriptErrorF(
          t,
          "設定対象パラメータ [ 0x%.8X ] の引数 [ %d ( 0x%.8X ) , %d ( 0x%.8X ) ] に誤りがあります",
          id, static_cast<std::int32_t>(a), a, static_cast<std::int32_t>(b), b);
    case -1:
      ReportFatalScriptError(display_messages::kObjectHandle, t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetObjectPriority(CThread& t) {
  const auto [handle, priority] = PopArguments<Handle, Word>(t);
  // The priority is checked before the manager is called, so a bad priority is reported even when
  // the handle is invalid too.
  CheckPriority(priority, t);
  if (DisplayManager(t).SetObjectPriority(handle, priority) == -1)
    ReportFatalScriptError(display_messages::kObjectHandle, t);
  return kHandlerNext;
}

// The manager tells three refusals apart: 1 for a virtual object, 2 for an unusable bitmap and -1
// for an invalid handle. Keep them separate, since only code 2 has a message that names the
// bitmap.
std::uint32_t SetObjectHitMask(CThread& t) {
  const auto [handle, bitmap] = PopArguments<Handle, Bitmap>(t);
  switch (DisplayManager(t).SetObjectHitMask(handle, bitmap)) {
    case 1:
      ReportFatalScriptError("指定されたディスプレイオブジェクトは仮想オブジェクトです", t);
    case 2:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は無効です",
                              static_cast<std::int32_t>(bitmap));
    case -1:
      ReportFatalScriptError(display_messages::kObjectHandle, t);
    default:
      return kHandlerNext;
  }
}

// 32-bit wrapping, as positions far off the screen may give.
std::int32_t Difference(std::int32_t a, std::int32_t b) {
  // Subtracting as unsigned avoids signed overflow, which is undefined in C++. For example,
  // 2147483647 minus -1 gives -2147483648 here.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The pointer position relative to the object's screen position.
std::uint32_t HitTestObject(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  DCDspObjMngr& manager = DisplayManager(t);
  ScreenPoint position;
  // Success is 0 for this call, the opposite of the setters that go through EndUnlessDone. The
  // position must be known before the pointer can be made relative to it.
  if (manager.GetObjectPosition(&position, handle) != 0)
    ReportFatalScriptError(display_messages::kObjectHandle, t);
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetPointerPosition(x, y);
  // Starts at 0 so that the script receives a defined answer even if the manager does not write
  // one.
  std::uint32_t hit = 0;
  // With the pointer at (300, 200) and the object at (250, 180), the manager is asked about the
  // point (50, 20).
  manager.HitTestObject(&hit, handle, Difference(x, position.x), Difference(y, position.y));
  t.Push(hit);
  return kHandlerNext;
}

// Codes 3 and 4 are refusals that concern the object itself, no image cache support and an invalid
// image size; -1 is the invalid handle. Nothing is pushed for the script.
std::uint32_t CacheObjectImage(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  switch (DisplayManager(t).CacheObjectImage(handle)) {
    case 3:
      ReportFatalScriptError(
          "指定されたディスプレイオブジェクトはイメージキャッシュをサポートしていません", t);
    case 4:
      ReportFatalScriptError(
          "指定されたディスプレイオブジェクトは無効なイメージサイズが設定されています", t);
    case -1:
      ReportFatalScriptError(display_messages::kObjectHandle, t);
    default:
      return kHandlerNext;
  }
}

// The first column is the low byte of the instruction number. The level check belongs to 0x32,
// 0x34, 0x35 and 0x39, while 0x30 and 0x31 hand their word on as popped. A setter may join
// SetValue or SetPoint only if it answers 0 for an invalid handle.
constexpr InstructionRow kRows[] = {
    {0x30, SetValue<&DCDspObjMngr::SetObjectDisplayState, false>, "SET_OBJECT_DISPLAY_STATE"},
    {0x31, SetValue<&DCDspObjMngr::SetObjectVisibility, false>, "SET_OBJECT_VISIBILITY"},
    {0x32, SetValue<&DCDspObjMngr::SetObjectEffectLevel, true>, "SET_OBJECT_EFFECT_LEVEL"},
    {0x33, SetPoint<&DCDspObjMngr::MoveObject>, "MOVE_OBJECT"},
    {0x34, SetValue<&DCDspObjMngr::SetObjectTransparency, true>, "SET_OBJECT_TRANSPARENCY"},
    {0x35, SetValue<&DCDspObjMngr::SetObjectTransformParam, true>, "SET_OBJECT_TRANSFORM_PARAM"},
    {0x36, SetPoint<&DCDspObjMngr::SetObjectDifference>, "SET_OBJECT_DIFFERENCE"},
    {0x37, SetPoint<&DCDspObjMngr::SetObjectAdjustment>, "SET_OBJECT_ADJUSTMENT"},
    {0x38, SetObjectProperty, "SET_OBJECT_PROPERTY"},
    {0x39, SetValue<&DCDspObjMngr::SetObjectOpacity, true>, "SET_OBJECT_OPACITY"},
    {0x3A, SetObjectPriority, "SET_OBJECT_PRIORITY"},
    {0x3C, SetObjectHitMask, "SET_OBJECT_HIT_MASK"},
    {0x3D, HitTestObject, "HIT_TEST_OBJECT"},
    {0x3F, CacheObjectImage, "CACHE_OBJECT_IMAGE"},
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const InstructionRow> ObjectPropertyInstructionRows() { return kRows; }

}  // namespace kve
