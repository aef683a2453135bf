// $B060-$B06F: script tool windows (tabs of labelled values, a description, three buttons), and
// $B0A0-$B0A3: the modeless settings dialog.
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/shell/shell_row_support.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/dialogs/settings_dialogs.h"
#include "shell/dialogs/tool_window_values.h"
#include "shell/dialogs/tool_windows.h"

namespace kve {
namespace {

// Read as a signed number by the script, this is -1.
constexpr std::uint32_t kFailed = 0xFFFFFFFF;
// A result of TAKE_TOOL_WINDOW_EVENT alone.
constexpr std::uint32_t kNoEventQueued = 6;
constexpr std::uint32_t kButtonsInUse = 5;

// 0 done, 1 for no such tool window, the row's own numbers for the codes it names, else -1.
std::uint32_t ToolResult(ResultCode code,
                         std::initializer_list<std::pair<ResultCode, std::uint32_t>> own = {}) {
  // Success and the unknown window are settled before the row's own list is searched, so a row
  // cannot give those two codes other numbers. In the list the first match wins.
  if (code == kResultOk) return 0;
  if (code == kToolWindowUnknown) return 1;
  for (const auto& [from, to] : own) {
    if (code == from) return to;
  }
  return kFailed;
}

// The text at a script pointer (the null pointer: none); it must end inside its memory.
const char* TranslateText(std::uint32_t pointer, CThread& t) {
  // The span runs from the pointer to the end of its memory block, which gives the NUL search
  // below its limit.
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, t);
  if (memory.data() == nullptr) return nullptr;
  // Without a NUL in the block, whoever reads the result as a C string would run past the end of
  // script memory, so the script ends here instead.
  if (std::memchr(memory.data(), 0, memory.size()) == nullptr) ReportInvalidPointer(pointer, t);
  return reinterpret_cast<const char*>(memory.data());
}

std::uint32_t CreateToolWindowRow(CThread& t) {
  const auto [id_out, title, description, x, y, column1, column2] =
      PopArguments<Record<4>, Text, Text, Int, Int, Word, Word>(t);
  std::uint32_t id = 0;
  const std::int32_t position[2] = {x, y};
  const ResultCode code = CreateToolWindow(&id, title, description, position, column1, column2);
  // The id goes out on success alone; after a failure the script's record still holds its old
  // value.
  if (code == kResultOk) WriteWord(id_out, 0, id);
  // The script gets just 0 or -1: no window id comes in, so the "no such window" result of
  // ToolResult has no place here.
  t.Push(code == kResultOk ? 0 : kFailed);
  return kHandlerNext;
}

std::uint32_t CloseToolWindow(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  // The script sees 0 when done, 1 for an id that no tool window has, and -1 for any other code.
  t.Push(ToolResult(DestroyToolWindow(id)));
  return kHandlerNext;
}

std::uint32_t MoveToolWindowRow(CThread& t) {
  const auto [id, x, y] = PopArguments<Word, Int, Int>(t);
  t.Push(ToolResult(MoveToolWindow(id, x, y)));
  return kHandlerNext;
}

std::uint32_t GetToolWindowPos(CThread& t) {
  const auto [point, id] = PopArguments<Record<8>, Word>(t);
  std::int32_t x = 0;
  std::int32_t y = 0;
  const ResultCode code = GetToolWindowPosition(&x, &y, id);
  // On failure the point stays as the script left it.
  if (code == kResultOk) {
    // Coordinates can be negative; the cast keeps their bits, so -5 is stored as 0xFFFFFFFB and
    // reads back as -5 when taken as signed.
    WriteWord(point, 0, static_cast<std::uint32_t>(x));
    WriteWord(point, 1, static_cast<std::uint32_t>(y));
  }
  t.Push(ToolResult(code));
  return kHandlerNext;
}

std::uint32_t RefreshToolWindow(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  t.Push(ToolResult(RefreshToolWindowItems(id)));
  return kHandlerNext;
}

// The event is {kind, value}; the rest of the script's 16 bytes is cleared.
std::uint32_t TakeToolWindowEvent(CThread& t) {
  const auto [out, id] = PopArguments<Record<16>, Word>(t);
  ToolWindowEvent event;
  const ResultCode code = PopToolWindowEvent(&event, id);
  if (code == kResultOk) {
    // Clearing has to come before the two writes. Kind lands in bytes 0 to 3 and value in bytes 4
    // to 7, which leaves bytes 8 to 15 zero. With no event the record is not touched.
    std::memset(out, 0, 16);
    WriteWord(out, 0, event.kind);
    WriteWord(out, 1, event.value);
  }
  // From this call kToolWindowBadItem means an empty queue and becomes 6. GET_TOOL_WINDOW_ITEM
  // turns the same code into 3, so the mapping belongs to the row and not to the code.
  t.Push(ToolResult(code, {{kToolWindowBadItem, kNoEventQueued}}));
  return kHandlerNext;
}

// A tab or a button: its index goes out.
std::uint32_t AddNamed(CThread& t, ResultCode (*add)(std::uint32_t*, std::uint32_t, const char*),
                       std::initializer_list<std::pair<ResultCode, std::uint32_t>> own) {
  const auto [index_out, id, name] = PopArguments<Record<4>, Word, Text>(t);
  std::uint32_t index = 0;
  // The tab and button functions share one signature, which lets the caller hand in the one to run
  // along with the codes it wants told apart.
  const ResultCode code = add(&index, id, name);
  if (code == kResultOk) WriteWord(index_out, 0, index);
  t.Push(ToolResult(code, own));
  return kHandlerNext;
}

// With an empty list, any refusal other than an unknown window reaches the script as -1.
std::uint32_t AddToolWindowTabRow(CThread& t) { return AddNamed(t, AddToolWindowTab, {}); }

std::uint32_t AddToolWindowButton(CThread& t) {
  // A button refused with kToolWindowInUse gives 5, so the script can tell it from the general -1.
  return AddNamed(t, SetToolWindowButton, {{kToolWindowInUse, kButtonsInUse}});
}

// The item's index goes out; AddToolWindowItem gives it, or a code.
std::uint32_t AddItem(CThread& t, std::uint8_t* index_out, std::uint32_t id, std::uint32_t tab,
                      ToolWindowItemSpec item) {
  // One return value carries either the index or a code, so it must be split before use.
  const ResultCode result = AddToolWindowItem(id, tab, std::move(item));
  // Codes have the top bit set: 3 is below 0x80000000 and is an index, while 0x80000001 is a
  // refusal.
  const bool added = result < 0x80000000;
  if (added) WriteWord(index_out, 0, result);
  // An added item is reported as kResultOk and not by its index, because ToolResult would compare
  // the index with result codes. A bad tab gives 2 and a bad kind 4.
  t.Push(ToolResult(added ? kResultOk : result, {{kToolWindowBadTab, 2}, {kToolValueBadKind, 4}}));
  return kHandlerNext;
}

std::uint32_t AddToolWindowItemRow(CThread& t) {
  const auto [index_out, id, tab, label, kind, value] =
      PopArguments<Record<4>, Word, Word, Text, Word, Word>(t);
  ToolWindowItemSpec item;
  // A null label becomes an empty one, as a std::string must not be made from a null pointer.
  item.label = label != nullptr ? label : "";
  item.kind = kind;
  // The last argument has two readings: for a text item it is a script pointer to the text, for
  // any other kind the value itself.
  if (kind == kToolValueText) {
    // A pointer to unterminated text ends the script here, before the window has been changed; the
    // null pointer gives an empty text.
    const char* text = TranslateText(value, t);
    item.text = text != nullptr ? text : "";
  } else {
    item.value = value;
  }
  return AddItem(t, index_out, id, tab, std::move(item));
}

// The watched memory is looked up afresh at every refresh, through the thread that named it
// while that thread lives; memory that is gone ends the watching.
std::uint32_t AddToolWindowWatch(CThread& t) {
  const auto [index_out, id, tab, label, kind, pointer, option] =
      PopArguments<Record<4>, Word, Word, Text, Word, Word, Word>(t);
  TranslatePointer(pointer, t);  // a pointer to nothing ends the script now
  ToolWindowItemSpec item;
  item.label = label != nullptr ? label : "";
  item.kind = kind;
  // Any nonzero option makes the watched value editable.
  item.editable = option != 0;
  // The list head and the thread's id are kept in place of the thread itself, because the thread
  // may have ended by the time of a refresh. A kept CThread pointer could then dangle.
  CThread* head = t.GetListHead();
  const std::uint32_t thread_id = t.GetId();
  // The captures are copies, since the function runs long after this row has returned and its
  // locals are gone.
  item.source = [head, thread_id, watched = pointer]() -> std::optional<std::span<std::uint8_t>> {
    CThread* thread = FindScriptThread(head, thread_id);
    // A vanished thread and vanished memory give the same answer, no value, so the window need not
    // tell them apart.
    if (thread == nullptr) return std::nullopt;
    const std::span<std::uint8_t> memory = FindScriptMemory(watched, *thread);
    if (memory.empty()) return std::nullopt;
    return memory;
  };
  return AddItem(t, index_out, id, tab, std::move(item));
}

std::uint32_t GetToolWindowItemRow(CThread& t) {
  // Both out arguments may be null, so a script that expects a number can leave out the text area
  // and the other way round.
  const auto [value_out, text_out, id, tab, item] =
      PopArguments<RecordOrNull<4>, TextOut, Word, Word, Word>(t);
  std::uint32_t value = 0;
  std::string text;
  std::uint32_t kind = 0;
  const ResultCode code = GetToolWindowItem(&value, &text, &kind, id, tab, item);
  if (code == kResultOk) {
    // The item's kind picks the one output that is filled; the other stays as it was.
    if (kind == kToolValueText) {
      // The null test is needed because Write ends the script on a null area, whereas here a null
      // area just means the text is not wanted.
      if (text_out.data() != nullptr) text_out.Write(text, t);
    } else if (value_out != nullptr) {
      WriteWord(value_out, 0, value);
    }
  }
  // Beyond the common results, 2 stands for a bad tab and 3 for a bad item.
  t.Push(ToolResult(code, {{kToolWindowBadTab, 2}, {kToolWindowBadItem, 3}}));
  return kHandlerNext;
}

std::uint32_t CreateSettingsDialogRow(CThread& t) {
  const auto [id_out, flag, values] =
      PopArguments<Record<4>, Word, Record<4 * kSettingsValueCount>>(t);
  std::uint32_t settings[kSettingsValueCount] = {};
  // ReadWord counts in words, so i = 3 reads bytes 12 to 15 of the script's record. The dialog is
  // given this local array, not a pointer into script memory.
  for (std::size_t i = 0; i < kSettingsValueCount; ++i) settings[i] = ReadWord(values, i);
  std::uint32_t id = 0;
  const ResultCode code = CreateSettingsDialog(&id, flag, settings);
  if (code == kResultOk) WriteWord(id_out, 0, id);
  // The settings rows that create, close and show push 1 for success, while the tool window rows
  // above push 0 for it.
  t.Push(code == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t CloseSettingsDialog(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  t.Push(DestroySettingsDialog(id) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ShowSettingsDialogRow(CThread& t) {
  const auto [id, show] = PopArguments<Word, Word>(t);
  t.Push(ShowSettingsDialog(id, show) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t TakeSettingsDialogEvent(CThread& t) {
  const auto [out, id] = PopArguments<Record<8>, Word>(t);
  SettingsEvent event;
  const ResultCode code = TakeSettingsEvent(&event, id);
  if (code == kResultOk) {
    // The item goes to word 0 and its value to word 1, and just when an event was taken; otherwise
    // the record keeps its content.
    WriteWord(out, 0, static_cast<std::uint32_t>(event.item));
    WriteWord(out, 1, event.value);
  }
  // -2 is the answer for any code not named below. kResultOk and 1 pass through unchanged, and an
  // unknown dialog becomes -1.
  std::uint32_t result = 0xFFFFFFFE;
  if (code == kResultOk || code == 1) result = code;
  if (code == kSettingsDialogUnknown) result = kFailed;
  t.Push(result);
  return kHandlerNext;
}

// Two runs share the table, $B060-$B06F and $B0A0-$B0A3. Numbers such as 0x64 or 0x69 have no row
// in it.
constexpr InstructionRow kRows[] = {
    {0x60, CreateToolWindowRow, "CREATE_TOOL_WINDOW"},
    {0x61, CloseToolWindow, "CLOSE_TOOL_WINDOW"},
    {0x62, MoveToolWindowRow, "MOVE_TOOL_WINDOW"},
    {0x63, GetToolWindowPos, "GET_TOOL_WINDOW_POS"},
    {0x66, RefreshToolWindow, "REFRESH_TOOL_WINDOW"},
    {0x67, TakeToolWindowEvent, "TAKE_TOOL_WINDOW_EVENT"},
    {0x68, AddToolWindowTabRow, "ADD_TOOL_WINDOW_TAB"},
    {0x6A, AddToolWindowButton, "ADD_TOOL_WINDOW_BUTTON"},
    {0x6C, AddToolWindowItemRow, "ADD_TOOL_WINDOW_ITEM"},
    {0x6D, AddToolWindowWatch, "ADD_TOOL_WINDOW_WATCH"},
    {0x6F, GetToolWindowItemRow, "GET_TOOL_WINDOW_ITEM"},
    {0xA0, CreateSettingsDialogRow, "CREATE_SETTINGS_DIALOG"},
    {0xA1, CloseSettingsDialog, "CLOSE_SETTINGS_DIALOG"},
    {0xA2, ShowSettingsDialogRow, "SHOW_SETTINGS_DIALOG"},
    {0xA3, TakeSettingsDialogEvent, "TAKE_SETTINGS_DIALOG_EVENT"},
};

}  // namespace

std::span<const InstructionRow> ToolWindowInstructionRows() { return kRows; }

}  // namespace kve
