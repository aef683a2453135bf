// $90B6, $90B8-$90BA, $90BC-$90BF, $91BF: icon sets on window objects. The rows create, set up,
// query and delete the sets through the engine's registry of independent processes; the set-up
// records are translated from script memory first. Results are pushed; only a handle that names
// no window ($90B8) and a focus mode without a script key map ($91BF) end the script.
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

constexpr std::uint32_t kNoSuchTarget = 1;
constexpr std::uint32_t kNotPlainSet = 4;

// A plain set-up record: the memory behind the pointer, empty for the null pointer; a record that
// does not lie whole in its memory ends the script.
struct SetupRecord {
  using Type = std::span<std::uint8_t>;
  static Type Pop(CThread& thread) {
    const std::uint32_t pointer = thread.Pop();
    const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
    if (pointer != 0 && memory.size() < kScriptIconSetupBytes)
      ReportInvalidPointer(pointer, thread);
    return memory;
  }
};

// The icon-set code's count refusals reach the script as the translation's codes.
std::uint32_t ScriptCode(std::uint32_t code) {
  if (code == kIconGroupCountInvalid) return kIconSetupRecordInvalid;
  if (code == kIconUnitCountInvalid) return kIconGroupRecordInvalid;
  return 0;
}

std::uint32_t DrawGroups(CThread& t) {
  const auto [handle, record] = PopArguments<Handle, SetupRecord>(t);
  CDspObj* window = DisplayManager(t).FindWindow(handle);
  std::uint32_t code = kNoSuchTarget;
  if (window != nullptr) {
    NativeIconSetup setup;
    code = TranslateIconSetup(setup, record, t);
    if (code == 0)
      code = ScriptCode(DrawIconGroups(static_cast<CDspObjWindow&>(*window), setup.setup));
  }
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t CreateSet(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  const std::uint32_t id = GetIndependentProcRegistry().CreateIconSet(handle, 0);
  if (id == 0)
    ReportFatalScriptErrorF(t, "無効なウィンドウハンドル [ $%08X ] が指定されました", handle);
  t.Push(id);
  return kHandlerNext;
}

std::uint32_t DeleteProcess(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  t.Push(GetIndependentProcRegistry().UnregisterIndependentProc(id));
  return kHandlerNext;
}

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

std::uint32_t GetState(CThread& t) {
  const auto [out, id] = PopArguments<Record<24>, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) {
    const std::array<std::uint32_t, 6> state = set->GetState();
    for (std::size_t i = 0; i < state.size(); ++i) WriteWord(out, i, state[i]);
  }
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetFocusedGroup(CThread& t) {
  const auto [out, id] = PopArguments<Record<4>, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) WriteWord(out, 0, static_cast<std::uint32_t>(set->GetFocusedGroup()));
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetSelections(CThread& t) {
  const auto [out, id] = PopArguments<OutArea, Word>(t);
  const DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  if (set != nullptr) {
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
    set->PopEvent(event);
    WriteWord(out, 0, event.code);
    WriteWord(out, 1, event.a);
    WriteWord(out, 2, event.b);
  }
  t.Push(set != nullptr ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t SetKeyMap(CThread& t) {
  const auto [mode, actions] = PopArguments<Word, Record<4 * kIconInputBitCount>>(t);
  IconKeyMap map{};
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = ReadWord(actions, i);
  if (!DCIPIcon::SetIconKeyMap(mode, map))
    ReportFatalScriptErrorF(t, "無効なキーアサインメント [ %d ] が指定されました",
                            static_cast<std::int32_t>(mode));
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0xB6, DrawGroups, "DRAW_ICON_GROUPS"},
    {0xB8, CreateSet, "CREATE_ICON_SET"},
    {0xB9, DeleteProcess, "DELETE_INDEPENDENT_PROC"},
    {0xBA, SetupSet, "SETUP_ICON_SET"},
    {0xBC, GetState, "GET_ICON_SET_STATE"},
    {0xBD, GetFocusedGroup, "GET_ICON_FOCUSED_GROUP"},
    {0xBE, GetSelections, "GET_ICON_GROUP_SELECTIONS"},
    {0xBF, PopEvent, "POP_ICON_EVENT"},
};

constexpr InstructionRow kRowsEx[] = {
    {0xBF, SetKeyMap, "SET_ICON_KEY_MAP"},
};

}  // namespace

std::span<const InstructionRow> IconSetInstructionRows() { return kRows; }
std::span<const InstructionRow> IconSetExInstructionRows() { return kRowsEx; }

}  // namespace kve
