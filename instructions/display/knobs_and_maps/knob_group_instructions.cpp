// $90D0-$90E9: knobs (handles the mouse drags or the wheel steps, moving a target within a range)
// and groups (objects that carry their members at offsets). A knob is made draggable as it is
// created and leaves the knob lists before it is deleted.
#include "display/engine/knob_lists.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/knobs_and_maps/value_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// These handlers pop a handle with its values, call the display manager or the shared knob lists,
// and end the script on a refusal. A knob is known in two places: the manager has the object and
// the lists hold its handle for dragging and wheel steps, so creation and deletion must update
// both in the right order. Refusals come in two forms, a plain 0 or a numbered code in which -1
// stands for the knob or group handle. Operations that need no more than the plain form are built
// from HandleRow in the table at the end.
constexpr char kHasOwner[] = "指定されたオブジェクトにはオーナーが存在します";

// Zero is the refusal and anything else is success. The signature fits the End parameter of
// HandleRow, and handlers that receive numbered codes pass a literal 0 to get the same message.
void EndOnInvalidKnob(std::uint32_t done, CThread& t) {
  if (done == 0) ReportFatalScriptError(display_messages::kKnobHandle, t);
}
void EndOnInvalidGroup(std::uint32_t done, CThread& t) {
  if (done == 0) ReportFatalScriptError(display_messages::kGroupHandle, t);
}

// The knob is registered and its handle pushed only after every refusal has been ruled out, so a
// failed creation leaves nothing in the lists.
std::uint32_t CreateKnob(CThread& t) {
  const auto [target] = PopArguments<Handle>(t);
  DCDspObjMngr& manager = DisplayManager(t);
  // Asked before the manager creates anything, so no knob is made for a target that already
  // belongs to another object.
  if (manager.HasOwner(target) != 0) ReportFatalScriptError(kHasOwner, t);
  std::uint32_t handle = 0;
  // The cases need no break because ReportFatalScriptError does not return.
  switch (manager.CreateKnob(&handle, target)) {
    case 1:
      ReportFatalScriptError("これ以上、ノブオブジェクトを生成する事は出来ません", t);
    case 2:
      ReportFatalScriptError("無効なターゲットハンドルが指定されました", t);
    case 3:
      ReportFatalScriptError("仮想オブジェクトはターゲットに指定できません", t);
    default:
      break;
  }
  GetKnobLists().AddDraggableKnob(handle);
  t.Push(handle);
  return kHandlerNext;
}

// The answers of the two list removals are ignored, since a knob need not be in the wheel list.
// Only the manager's answer decides whether the handle was valid.
std::uint32_t DeleteKnob(CThread& t) {
  const auto [knob] = PopArguments<Handle>(t);
  // Both lists must let go of the handle before the manager deletes the knob; otherwise they would
  // still name a deleted object.
  GetKnobLists().RemoveWheelKnob(knob);
  GetKnobLists().RemoveDraggableKnob(knob);
  EndOnInvalidKnob(DisplayManager(t).DeleteKnob(knob), t);
  return kHandlerNext;
}

// Pushes x first and y second, so y is the last value on the thread's stack.
std::uint32_t GetKnobValue(CThread& t) {
  const auto [knob] = PopArguments<Handle>(t);
  ScreenPoint value;
  EndOnInvalidKnob(DisplayManager(t).GetKnobValue(knob, &value), t);
  t.Push(static_cast<std::uint32_t>(value.x));
  t.Push(static_cast<std::uint32_t>(value.y));
  return kHandlerNext;
}

// The manager answers with a code here: -1 for the handle and 4 for the steps, whose message shows
// both numbers.
std::uint32_t SetKnobSteps(CThread& t) {
  const auto [knob, x, y] = PopArguments<Handle, Int, Int>(t);
  const std::int32_t code = DisplayManager(t).SetKnobSteps(knob, x, y);
  if (code == -1) EndOnInvalidKnob(0, t);
  if (code == 4) ReportFatalScriptErrorF(t, "無効な移動精度 [ %d , %d ] が指定されました", x, y);
  return kHandlerNext;
}

// The range arrives as unsigned words and is cast only for the %d message, where 0xFFFFFFFF would
// appear as -1.
std::uint32_t SetKnobRange(CThread& t) {
  const auto [knob, width, height] = PopArguments<Handle, Word, Word>(t);
  const std::int32_t code = DisplayManager(t).SetKnobRange(knob, width, height);
  if (code == -1) EndOnInvalidKnob(0, t);
  if (code == 5)
    ReportFatalScriptErrorF(t, "無効な可動範囲 [ %d , %d ] が指定されました",
                            static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  return kHandlerNext;
}

// The overrun is signed and is pushed with its bits unchanged, so -2 reaches the script as
// 0xFFFFFFFE.
std::uint32_t TakeKnobWheelOverrun(CThread& t) {
  const auto [knob] = PopArguments<Handle>(t);
  std::int32_t overrun = 0;
  EndOnInvalidKnob(DisplayManager(t).TakeKnobWheelOverrun(knob, &overrun), t);
  t.Push(static_cast<std::uint32_t>(overrun));
  return kHandlerNext;
}

// Wraps the member call in a plain function without arguments, the form ReadRow can call.
std::uint32_t TakeDroppedKnob() { return GetKnobLists().TakeDroppedKnob(); }

std::uint32_t SetWheelKnobMode(CThread& t) {
  const auto [flag] = PopArguments<Word>(t);
  KnobLists& lists = GetKnobLists();
  // Read before the new mode is set, so the script gets the old value and can put it back later.
  const std::uint32_t previous = lists.IsWheelKnobMode();
  lists.SetWheelKnobMode(flag);
  t.Push(previous);
  return kHandlerNext;
}

// The list itself decides whether the handle is acceptable; its 0 ends the script with the knob
// message.
std::uint32_t PushWheelKnob(CThread& t) {
  const auto [knob] = PopArguments<Handle>(t);
  EndOnInvalidKnob(GetKnobLists().PushWheelKnob(knob), t);
  return kHandlerNext;
}

// Here the list's answer counts, unlike in DeleteKnob: a 0 from the removal ends the script.
std::uint32_t RemoveWheelKnob(CThread& t) {
  const auto [knob] = PopArguments<Handle>(t);
  EndOnInvalidKnob(GetKnobLists().RemoveWheelKnob(knob), t);
  return kHandlerNext;
}

// Handle 0 means that no group could be made, so a script never receives 0 from this instruction.
std::uint32_t CreateGroup(CThread& t) {
  const std::uint32_t handle = DisplayManager(t).CreateGroup();
  if (handle == 0)
    ReportFatalScriptError("これ以上、グループオブジェクトを生成する事は出来ません", t);
  t.Push(handle);
  return kHandlerNext;
}

std::uint32_t PlaceGroup(CThread& t) {
  const auto [group, x, y, level] = PopArguments<Handle, Int, Int, Word>(t);
  // The level is validated before the manager is called, so a bad one does not move the group.
  CheckEffectLevel(level, t);
  EndOnInvalidGroup(DisplayManager(t).PlaceGroup(group, x, y, level), t);
  return kHandlerNext;
}

// The manager's codes shared by the member rows: -1 the group, 1 the object.
void EndOnMemberCodes(std::int32_t code, CThread& t) {
  if (code == -1) EndOnInvalidGroup(0, t);
  if (code == 1) ReportFatalScriptError(display_messages::kObjectHandle, t);
}

// Codes -1 and 1 are common to both member handlers and are dealt with first. Code 3 is a group
// added to itself and code 4 an object that already has an owner, the same condition that
// CreateKnob refuses.
std::uint32_t AddGroupMember(CThread& t) {
  const auto [group, object, dx, dy] = PopArguments<Handle, Handle, Int, Int>(t);
  const std::int32_t code = DisplayManager(t).AddGroupMember(group, object, dx, dy);
  EndOnMemberCodes(code, t);
  if (code == 3) ReportFatalScriptError("自分自身をグループに登録することはできません", t);
  if (code == 4) ReportFatalScriptError(kHasOwner, t);
  return kHandlerNext;
}

// Code 2 differs from code 1: the object handle is valid, but the object is not registered in this
// group.
std::uint32_t RemoveGroupMember(CThread& t) {
  const auto [group, object] = PopArguments<Handle, Handle>(t);
  const std::int32_t code = DisplayManager(t).RemoveGroupMember(group, object);
  EndOnMemberCodes(code, t);
  if (code == 2) ReportFatalScriptError("指定されたオブジェクトはグループに登録されていません", t);
  return kHandlerNext;
}

// The kinds listed after an operation must match its parameters after the handle, because
// HandleRow passes the popped values straight on. Handlers written out above are those that push
// results, tell several codes apart, validate a value or use the knob lists. DELETE_GROUP can be a
// HandleRow because no list has to be cleared first.
constexpr InstructionRow kRows[] = {
    {0xD0, CreateKnob, "CREATE_KNOB"},
    {0xD1, DeleteKnob, "DELETE_KNOB"},
    {0xD4, HandleRow<EndOnInvalidKnob, &DCDspObjMngr::SetKnobDisplayState, Word>,
     "SET_KNOB_DISPLAY_STATE"},
    {0xD5, HandleRow<EndOnInvalidKnob, &DCDspObjMngr::MoveKnob, Int, Int>, "MOVE_KNOB"},
    {0xD6, HandleRow<EndOnInvalidKnob, &DCDspObjMngr::SetKnobValue, Int, Int>, "SET_KNOB_VALUE"},
    {0xD7, GetKnobValue, "GET_KNOB_VALUE"},
    {0xD8, SetKnobSteps, "SET_KNOB_STEPS"},
    {0xD9, SetKnobRange, "SET_KNOB_RANGE"},
    {0xDA, TakeKnobWheelOverrun, "TAKE_KNOB_WHEEL_OVERRUN"},
    {0xDB, ReadRow<TakeDroppedKnob>, "TAKE_DROPPED_KNOB"},
    {0xDC, HandleRow<EndOnInvalidKnob, &DCDspObjMngr::SetKnobKeepGrabOffset, Word>,
     "SET_KNOB_KEEP_GRAB_OFFSET"},
    {0xDD, SetWheelKnobMode, "SET_WHEEL_KNOB_MODE"},
    {0xDE, PushWheelKnob, "PUSH_WHEEL_KNOB"},
    {0xDF, RemoveWheelKnob, "REMOVE_WHEEL_KNOB"},
    {0xE0, CreateGroup, "CREATE_GROUP"},
    {0xE1, HandleRow<EndOnInvalidGroup, &DCDspObjMngr::DeleteGroup>, "DELETE_GROUP"},
    {0xE4, HandleRow<EndOnInvalidGroup, &DCDspObjMngr::SetGroupDisplayState, Word>,
     "SET_GROUP_DISPLAY_STATE"},
    {0xE5, PlaceGroup, "PLACE_GROUP"},
    {0xE8, AddGroupMember, "ADD_GROUP_MEMBER"},
    {0xE9, RemoveGroupMember, "REMOVE_GROUP_MEMBER"},
};

}  // namespace

std::span<const InstructionRow> KnobGroupInstructionRows() { return kRows; }

}  // namespace kve
