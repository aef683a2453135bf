// $9131-$91DB: logical positions, properties, positions and master-slave links of any display
// object, the mask sprite and the dragged knob; $9231 and $923D: deleting any object and picking
// the object under the pointer.
#include "display/engine/knob_lists.h"
#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/cursor_control.h"

namespace kve {
namespace {

using Setter = std::uint32_t (DCDspObjMngr::*)(std::uint32_t, std::uint32_t);
using LogicalSetter = std::uint32_t (DCDspObjMngr::*)(std::uint32_t, std::int32_t, std::int32_t,
                                                      std::int32_t);

// Attaching and detaching share these two texts, so a bad handle reads the same in both rows.
constexpr char kInvalidMaster[] = "無効なマスターオブジェクトハンドルが指定されました";
constexpr char kInvalidSlave[] = "無効なスレーブオブジェクトハンドルが指定されました";
// Pushed in place of an object type when the pointer is over nothing.
constexpr std::uint32_t kNothingPicked = 0xFFFFFFFF;

// Never returns, which is why the switch cases below that end in it need no break.
[[noreturn]] void ReportObjectHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kObjectHandle, t);
}

// The manager's method is fixed at compile time, giving one handler per property. These setters
// return 0 for failure, which is reported as a bad object handle.
template <Setter setter>
std::uint32_t SetValue(CThread& t) {
  const auto [handle, value] = PopArguments<Handle, Word>(t);
  if ((DisplayManager(t).*setter)(handle, value) == 0) ReportObjectHandle(t);
  return kHandlerNext;
}

// Same scheme as SetValue for three signed coordinates, again with 0 as the failure result.
template <LogicalSetter setter>
std::uint32_t SetLogical(CThread& t) {
  const auto [handle, x, y, z] = PopArguments<Handle, Int, Int, Int>(t);
  if ((DisplayManager(t).*setter)(handle, x, y, z) == 0) ReportObjectHandle(t);
  return kHandlerNext;
}

// The word holds the property's argument on entry and its value on return.
std::uint32_t GetObjectProperty(CThread& t) {
  const auto [word, handle, id] = PopArguments<Record<4>, Handle, Word>(t);
  // Only the first value is exchanged with the script; the rest start at zero and are not written
  // back.
  PropertyValues values = {};
  values[0] = ReadWord(word, 0);
  // Kept apart because the manager receives values and may change it, while the error message must
  // quote what the script passed in.
  const std::uint32_t given = values[0];
  switch (DisplayManager(t).GetObjectProperty(values, handle, id)) {
    case 0:
      WriteWord(word, 0, values[0]);
      return kHandlerNext;
    case 5:
      ReportFatalScriptErrorF(t, "サポートされていないパラメータ番号 [ 0x%.8X ] が設定されました",
                              id);
    case 65535:
      ReportFatalScriptErrorF(
          t, "取得対象パラメータ [ 0x%.8X ] に渡された引数 [ %d ( 0x%.8X ) ] に誤りがあります", id,
          static_cast<std::int32_t>(given), given);
    case -1:
      ReportObjectHandle(t);
    // Any other code lets the script go on with its word unchanged.
    default:
      return kHandlerNext;
  }
}

// The position is fetched into a local first, so a refused handle leaves the script's record
// untouched. On success x goes into word 0 and y into word 1.
std::uint32_t GetObjectPosition(CThread& t) {
  const auto [point, handle] = PopArguments<Record<8>, Handle>(t);
  ScreenPoint position;
  // Here a nonzero result is the failure, the reverse of the setters above.
  if (DisplayManager(t).GetObjectPosition(&position, handle) != 0) ReportObjectHandle(t);
  WriteWord(point, 0, static_cast<std::uint32_t>(position.x));
  WriteWord(point, 1, static_cast<std::uint32_t>(position.y));
  return kHandlerNext;
}

// The manager decides whether the link is allowed. Its code separates a bad slave handle, an
// object attached to itself, a slave that already has an owner and a bad master handle; each of
// these ends the script.
std::uint32_t AttachSlave(CThread& t) {
  const auto [master, slave, dx, dy] = PopArguments<Handle, Handle, Int, Int>(t);
  switch (DisplayManager(t).AttachSlave(master, slave, dx, dy)) {
    case 6:
      ReportFatalScriptError(kInvalidSlave, t);
    case 7:
      ReportFatalScriptError("指定されたスレーブオブジェクトはマスターオブジェクト自身です", t);
    case 8:
      ReportFatalScriptError("指定されたスレーブオブジェクトにはオーナーが存在します", t);
    case -1:
      ReportFatalScriptError(kInvalidMaster, t);
    default:
      return kHandlerNext;
  }
}

// Shares codes 6 and -1 with AttachSlave; code 9 reports a slave that is not attached.
std::uint32_t DetachSlave(CThread& t) {
  const auto [master, slave] = PopArguments<Handle, Handle>(t);
  switch (DisplayManager(t).DetachSlave(master, slave)) {
    case 6:
      ReportFatalScriptError(kInvalidSlave, t);
    case 9:
      ReportFatalScriptError("指定されたスレーブオブジェクトは従属していません", t);
    case -1:
      ReportFatalScriptError(kInvalidMaster, t);
    default:
      return kHandlerNext;
  }
}

// The manager's result goes to the script as it is, so a failure here does not end the script.
std::uint32_t SetSpriteMaskSprite(CThread& t) {
  const auto [sprite, mask] = PopArguments<Handle, Handle>(t);
  t.Push(static_cast<std::uint32_t>(DisplayManager(t).SetSpriteMaskSprite(sprite, mask)));
  return kHandlerNext;
}

std::uint32_t GetDraggedKnob(CThread& t) {
  t.Push(GetKnobLists().GetDraggedKnob());
  return kHandlerNext;
}

std::uint32_t DeleteObject(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  // Turns the manager's result round: its 0 for success becomes 1 for the script, and anything
  // else becomes 0. A failed deletion is therefore not fatal.
  t.Push(DisplayManager(t).DeleteObject(handle) == 0 ? 1 : 0);
  return kHandlerNext;
}

// The hit object's type, its handle written; nothing written when no object is hit.
std::uint32_t PickObjectAtPointer(CThread& t) {
  const auto [out] = PopArguments<Record<4>>(t);
  DisplayObjectHandle handle = 0;
  // Fills in handle and returns a positive number on a hit. The handle is looked up only in that
  // case.
  const std::int32_t hit = FindObjectUnderPointer(handle);
  const CDspObj* object =
      hit > 0 ? DisplayManager(t).FindObject(static_cast<std::uint32_t>(handle)) : nullptr;
  // Covers both no hit and a handle for which the manager finds no object. The script must test
  // the pushed value before it reads its record, which still holds the old contents.
  if (object == nullptr) {
    t.Push(kNothingPicked);
    return kHandlerNext;
  }
  WriteWord(out, 0, static_cast<std::uint32_t>(handle));
  t.Push(object->GetObjectType());
  return kHandlerNext;
}

// Low bytes under $91, from 0x31 for $9131 to 0xDB for $91DB.
constexpr InstructionRow kObjectRows[] = {
    {0x31, SetValue<&DCDspObjMngr::SetObjectInvisibility>, "SET_OBJECT_INVISIBILITY"},
    {0x33, SetLogical<&DCDspObjMngr::SetObjectLogicalPosition>, "SET_OBJECT_LOGICAL_POSITION"},
    {0x36, SetLogical<&DCDspObjMngr::SetObjectLogicalDifference>, "SET_OBJECT_LOGICAL_DIFFERENCE"},
    {0x37, SetLogical<&DCDspObjMngr::SetObjectLogicalAdjustment>, "SET_OBJECT_LOGICAL_ADJUSTMENT"},
    {0x38, GetObjectProperty, "GET_OBJECT_PROPERTY"},
    {0x3D, GetObjectPosition, "GET_OBJECT_POSITION"},
    {0x3E, AttachSlave, "ATTACH_SLAVE"},
    {0x3F, DetachSlave, "DETACH_SLAVE"},
    {0x55, SetSpriteMaskSprite, "SET_SPRITE_MASK_SPRITE"},
    {0xDB, GetDraggedKnob, "GET_DRAGGED_KNOB"},
};

// Low bytes under $92. 0x31 and 0x3D are also in the table above with other meanings, so the two
// tables cannot be merged.
constexpr InstructionRow kAnyObjectRows[] = {
    {0x31, DeleteObject, "DELETE_OBJECT"},
    {0x3D, PickObjectAtPointer, "PICK_OBJECT_AT_POINTER"},
};

}  // namespace

// Each table is handed out separately because its rows belong to a different high byte.
std::span<const InstructionRow> ObjectLinkInstructionRows() { return kObjectRows; }
std::span<const InstructionRow> AnyObjectInstructionRows() { return kAnyObjectRows; }

}  // namespace kve
