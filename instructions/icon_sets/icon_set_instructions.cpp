// $90B6-$90BA, $90BC-$90BF, $91B8, $91BA-$91BD, $91BF: icon sets on window objects. The
// rows create, set up, query and delete the sets through the engine's registry of independent
// processes; the set-up records are translated from script memory first. Results are pushed; only
// a handle that names no window ($90B8, $91B8, $91BC) and a focus mode without a script key map
// ($91BF) end the script.
#include <algorithm>
#include <vector>

#include "display/icon_sets/animated_icon_set.h"
#include "display/icon_sets/extended_icon_operations.h"
#include "display/icon_sets/icon_set.h"
#include "display/icon_sets/icon_setup_translation.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/window/dsp_obj_window.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_services.h"
#include "instructions/icon_sets/independent_proc_registry.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Pushed by the drawing, set-up, visibility and motion rows when the handle or id finds nothing.
// It is also the starting value of their code, so a handler that skips its inner branch reports
// it.
constexpr std::uint32_t kNoSuchTarget = 1;
// Shares the number 4 with kWrongKind, so the script sees one answer for a set of an unsuitable
// kind, whichever row it called.
constexpr std::uint32_t kNotPlainSet = 4;
constexpr std::uint32_t kWrongKind = 4;
constexpr std::uint32_t kMotionPointBytes = 16;
// A motion's spline keeps this many points; the records past them are not read.
constexpr std::uint32_t kKeptMotionPoints = 100;

// A set-up record: the memory behind the pointer, empty for the null pointer; a record that does
// not lie whole in its memory ends the script.
template <std::uint32_t Bytes>
struct SetupRecordOf {
  using Type = std::span<std::uint8_t>;
  // Pointer 0 skips the size test, so a missing record goes on to the translation function as a
  // span instead of ending the script here.
  static Type Pop(CThread& thread) {
    const std::uint32_t pointer = thread.Pop();
    const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
    if (pointer != 0 && memory.size() < Bytes) ReportInvalidPointer(pointer, thread);
    return memory;
  }
};
using SetupRecord = SetupRecordOf<kScriptIconSetupBytes>;
using SetupRecordEx = SetupRecordOf<kScriptIconSetupExBytes>;

// The icon-set code's count refusals reach the script as the translation's codes.
std::uint32_t ScriptCode(std::uint32_t code) {
  // Everything except the two count refusals comes out as 0, which the script reads as success. A
  // further refusal code needs its own line here before a script can see it.
  if (code == kIconGroupCountInvalid) return kIconSetupRecordInvalid;
  if (code == kIconUnitCountInvalid) return kIconGroupRecordInvalid;
  return 0;
}

// Draws a set-up record's groups onto a window once, without a process: the plain record
// through DrawIconGroups, the extended one through DrawIconGroupsEx.
template <typename Record, typename Native, auto Translate, auto Draw>
std::uint32_t DrawGroups(CThread& t) {
  // The record is popped and size-checked before the window is looked up, so a bad record pointer
  // ends the script even when the handle is unknown too.
  const auto [handle, record] = PopArguments<Handle, Record>(t);
  CDspObj* window = DisplayManager(t).FindWindow(handle);
  std::uint32_t code = kNoSuchTarget;
  if (window != nullptr) {
    Native setup;
    code = Translate(setup, record, t);
    // Drawing happens only after a translation that returned 0. The cast is unchecked and relies
    // on FindWindow returning window objects only.
    if (code == 0) code = ScriptCode(Draw(static_cast<CDspObjWindow&>(*window), setup.setup));
  }
  t.Push(code);
  return kHandlerNext;
}

// An animated set's failure code 0x80000000 | n as the script's number: codes[n - 1], 0 for the
// codes the row does not list (and for success).
std::uint32_t MappedCode(std::uint32_t code, std::span<const std::uint32_t> codes) {
  // The XOR strips the top bit: with the codes {2, 3}, 0x80000002 becomes n = 2 and gives codes[1]
  // = 3. Success, 0, turns into 0x80000000, which is larger than any list and so gives 0.
  const std::uint32_t n = code ^ 0x80000000u;
  return n >= 1 && n <= codes.size() ? codes[n - 1] : 0;
}

// The kind is fixed by the table row: 0 for $90B8, 1 for $91B8 and 2 for $91BC. The registry
// answers 0 when it made no set, so 0 can never be a usable id for the script.
template <std::uint32_t Kind>
std::uint32_t CreateSet(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  const std::uint32_t id = GetIndependentProcRegistry().CreateIconSet(handle, Kind);
  if (id == 0)
    ReportFatalScriptErrorF(t, "無効なウィンドウハンドル [ $%08X ] が指定されました", handle);
  t.Push(id);
  return kHandlerNext;
}

// There is no test for an icon set here, so the row removes any registered process by its id. It
// pushes 1 when one was removed and 0 for an unknown id, which is also what a second delete of the
// same id gets.
std::uint32_t DeleteProcess(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  t.Push(GetIndependentProcRegistry().UnregisterIndependentProc(id));
  return kHandlerNext;
}

// The code narrows step by step: 1 for an unknown id, 4 for a set whose kind is not 0, then the
// translation's own code, and last the count refusals of Setup. The set is not touched unless the
// whole record was translated.
std::uint32_t SetupSet(CThread& t) {
  const auto [id, record] = PopArguments<Word, SetupRecord>(t);
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  std::uint32_t code = kNoSuchTarget;
  if (set != nullptr) {
    code = kNotPlainSet;
    if (set->GetKind() == 0) {
      NativeIconSetup setup;
      code = TranslateIconSetup(setup, record, t);
      if (code == 0) code = ScriptCode(set->Setup(setup.setup));
    }
  }
  t.Push(code);
  return kHandlerNext;
}

// The counterpart of SetupSet for kinds 1 and 2. The extended set-up lives in a separate
// interface, so the set must both report a kind other than 0 and pass the dynamic_cast; otherwise
// the script gets 4.
std::uint32_t SetupSetEx(CThread& t) {
  const auto [id, record] = PopArguments<Word, SetupRecordEx>(t);
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  std::uint32_t code = kNoSuchTarget;
  if (set != nullptr) {
    auto* animated = dynamic_cast<ExtendedIconOperations*>(set);
    code = kWrongKind;
    if (set->GetKind() != 0 && animated != nullptr) {
      NativeIconSetupEx setup;
      code = TranslateIconSetupEx(setup, record, t);
      if (code == 0) code = ScriptCode(animated->SetupEx(setup.setup));
    }
  }
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t SetUnitVisible(CThread& t) {
  const auto [id, group, unit, flag] = PopArguments<Word, Int, Int, Word>(t);
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  std::uint32_t code = kNoSuchTarget;
  if (set != nullptr) {
    // 0x80000001 becomes 2 and 0x80000002 becomes 3, which leaves 1 to mean an unknown id.
    static constexpr std::uint32_t kCodes[] = {2, 3};
    code = set->GetKind() == 0 ? kWrongKind
                               : MappedCode(set->SetUnitVisible(group, unit, flag), kCodes);
  }
  t.Push(code);
  return kHandlerNext;
}

// The path's first min(count, 100) records {x, y, z, not used}; they must lie whole in the memory
// behind the pointer.
std::vector<IconMotionPoint> ReadMotionPoints(std::uint32_t pointer, std::uint32_t count,
                                              CThread& t) {
  std::vector<IconMotionPoint> points;
  // With a count of 250, 100 records are kept, so only 1600 bytes have to be accessible. A count
  // of 0 returns before the pointer is looked at, so the pointer may then hold anything.
  const std::uint32_t kept = std::min(count, kKeptMotionPoints);
  if (kept == 0) return points;
  const std::uint8_t* records =
      AccessScriptMemory(pointer, std::uint64_t{kept} * kMotionPointBytes, t);
  for (std::uint32_t i = 0; i < kept; ++i) {
    const std::uint8_t* record = records + std::size_t{i} * kMotionPointBytes;
    // ReadWord counts in words, not bytes, so 0, 1 and 2 are x, y and z, and the fourth word is
    // passed over. The casts restore the sign: 0xFFFFFFFF is read as -1.
    points.push_back({static_cast<std::int32_t>(ReadWord(record, 0)),
                      static_cast<std::int32_t>(ReadWord(record, 1)),
                      static_cast<std::int32_t>(ReadWord(record, 2))});
  }
  return points;
}

std::uint32_t SetUnitMotion(CThread& t) {
  // The eleven arguments are taken in two steps. The last ones lie on top of the stack, so these
  // six must be popped before the five that identify the unit and its path; swapping the two
  // statements would mix up the values.
  const auto [level_a, level_b, curve_to_first, curve_to_last, duration, start_at_first] =
      PopArguments<Word, Word, Word, Word, Word, Word>(t);
  const auto [id, group, unit, count, pointer] = PopArguments<Word, Int, Int, Word, Word>(t);
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  std::uint32_t code = kNoSuchTarget;
  if (set != nullptr) {
    auto* animated = dynamic_cast<IconMotionOperations*>(set);
    code = kWrongKind;
    if (set->GetKind() == 2 && animated != nullptr) {
      // The path is read only for a set of kind 2, so a bad path pointer does not end the script
      // when the id is unknown or the kind is wrong. The script's full count is passed along with
      // the points, so 250 can arrive with a list of 100.
      const std::vector<IconMotionPoint> points = ReadMotionPoints(pointer, count, t);
      // The list leaves out 4, which already means a wrong kind: 0x80000002 becomes 3 and
      // 0x80000003 becomes 5.
      static constexpr std::uint32_t kCodes[] = {2, 3, 5, 6, 7, 8};
      code = MappedCode(
          animated->SetUnitMotion({group, unit, count, points, level_a, level_b, curve_to_first,
                                   curve_to_last, duration, start_at_first}),
          kCodes);
    }
  }
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t GetState(CThread& t) {
  const auto [out, id] = PopArguments<Record<24>, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) {
    // Six words fill exactly the 24 bytes of the popped record, so the two sizes must change
    // together. For an unknown id the record stays as it was and 0 is pushed.
    const std::array<std::uint32_t, 6> state = set->GetState();
    for (std::size_t i = 0; i < state.size(); ++i) WriteWord(out, i, state[i]);
  }
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetFocusedGroup(CThread& t) {
  const auto [out, id] = PopArguments<Record<4>, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  // The word is written only for a known set, so the script must check the pushed 1 or 0 before it
  // uses the value.
  if (set != nullptr) WriteWord(out, 0, static_cast<std::uint32_t>(set->GetFocusedGroup()));
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetSelections(CThread& t) {
  const auto [out, id] = PopArguments<OutArea, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) {
    // The size depends on the set, so the area is reserved only once the set is found: five groups
    // need 20 bytes. The selections are collected in a local list first and then written out as
    // script words.
    const std::span<std::uint8_t> area = out.Reserve(std::uint64_t{set->GetGroupCount()} * 4, t);
    std::vector<std::uint32_t> selections(set->GetGroupCount());
    set->GetGroupSelections(selections);
    for (std::size_t g = 0; g < selections.size(); ++g) WriteWord(area.data(), g, selections[g]);
  }
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t PopEvent(CThread& t) {
  const auto [out, id] = PopArguments<Record<12>, Word>(t);
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) {
    IconEvent event;
    // The pushed 1 says that the set exists, not that an event was waiting. The three words are
    // written whatever PopEvent did.
    set->PopEvent(event);
    WriteWord(out, 0, event.code);
    WriteWord(out, 1, event.a);
    WriteWord(out, 2, event.b);
  }
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

// The key map belongs to the icon-set class and not to one set, which is why no id is popped. All
// the actions are read before the mode is judged, and a success pushes nothing.
std::uint32_t SetKeyMap(CThread& t) {
  const auto [mode, actions] = PopArguments<Word, Record<4 * kIconInputBitCount>>(t);
  IconKeyMap map{};
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = ReadWord(actions, i);
  if (!DCIPIcon::SetIconKeyMap(mode, map))
    ReportFatalScriptErrorF(t, "無効なキーアサインメント [ %d ] が指定されました",
                            static_cast<std::int32_t>(mode));
  return kHandlerNext;
}

// Rows B6 and B7 share one handler template, so each row has to name a record type, a native type,
// a translation and a draw function that belong together.
constexpr InstructionRow kRows[] = {
    {0xB6, DrawGroups<SetupRecord, NativeIconSetup, TranslateIconSetup, DrawIconGroups>,
     "DRAW_ICON_GROUPS"},
    {0xB7, DrawGroups<SetupRecordEx, NativeIconSetupEx, TranslateIconSetupEx, DrawIconGroupsEx>,
     "DRAW_ICON_GROUPS_EX"},
    {0xB8, CreateSet<0>, "CREATE_ICON_SET"},
    {0xB9, DeleteProcess, "DELETE_INDEPENDENT_PROC"},
    {0xBA, SetupSet, "SETUP_ICON_SET"},
    {0xBC, GetState, "GET_ICON_SET_STATE"},
    {0xBD, GetFocusedGroup, "GET_ICON_FOCUSED_GROUP"},
    {0xBE, GetSelections, "GET_ICON_GROUP_SELECTIONS"},
    {0xBF, PopEvent, "POP_ICON_EVENT"},
};

// A row holds only the low byte of its instruction, and B8, BA, BC, BD and BF occur in both
// tables. The group, $90 or $91, follows from the accessor through which a table is fetched.
constexpr InstructionRow kRowsEx[] = {
    {0xB8, CreateSet<1>, "CREATE_ICON_SET_EX"},      {0xBA, SetupSetEx, "SETUP_ICON_SET_EX"},
    {0xBB, SetUnitVisible, "SET_ICON_UNIT_VISIBLE"}, {0xBC, CreateSet<2>, "CREATE_ICON_SET_EEX"},
    {0xBD, SetUnitMotion, "SET_ICON_UNIT_MOTION"},   {0xBF, SetKeyMap, "SET_ICON_KEY_MAP"},
};

}  // namespace

std::span<const InstructionRow> IconSetInstructionRows() { return kRows; }
std::span<const InstructionRow> IconSetExInstructionRows() { return kRowsEx; }

}  // namespace kve
