// $90A0-$90B5: the item and icon choices. The choosing rows check their arguments, build the
// choice for the window, hand it to the thread and return 2, so the thread waits for the choice
// and its first step runs in the same frame; the drawing rows lay the items or icons out without a
// choice. The settings rows set what every choice shares: the highlight colours and blink
// interval of the selected item, the pointer move that follows a new selection and whether hover
// selects only while the main window is active. A row that fails leaves no choice on the thread.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "interpreter/procedures/choice_window.h"
#include "interpreter/procedures/icon_choice.h"
#include "interpreter/procedures/item_choice.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr char kItemCount[] = "無効な項目数 [ %d ] が指定されました";
constexpr char kInitialItem[] = "無効な初期選択項目番号 [ %d ] が指定されました";
constexpr char kColumns[] = "無効な縦列数 [ %d ] が指定されました";
constexpr char kMarkMissing[] = "指定されたビットマップ [ %d ] は無効です";
constexpr char kMarkUnusable[] = "指定されたビットマップ [ %d ] はスクリーンと互換性がありません";
constexpr char kIconCount[] = "無効なアイコン数 [ %d ] が指定されました";
constexpr char kFocusMode[] = "無効なフォーカスモード [ %d ] が指定されました";
constexpr char kIconBitmaps[] = "指定されたビットマップの中に無効なものが含まれています";

std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// The window the handle names; the invalid-window message without one.
ChoiceWindow& RequireWindow(CThread& t, std::uint32_t handle) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  ChoiceWindow* window = services != nullptr ? services->FindWindow(handle) : nullptr;
  if (window == nullptr) ReportFatalScriptError(display_messages::kWindowHandle, t);
  return *window;
}

// The checks the item rows share, in their order: the count, the initial item, the columns (0
// too: the layout divides by them), then the window and its font.
void CheckItems(CThread& t, std::uint32_t window, std::int32_t count, std::int32_t initial,
                std::int32_t columns) {
  if (count < 1 || count > kMaxItems) ReportFatalScriptErrorF(t, kItemCount, count);
  if (initial < 0 || initial >= count) ReportFatalScriptErrorF(t, kInitialItem, initial);
  if (columns < 1 || columns > kMaxItemColumns) ReportFatalScriptErrorF(t, kColumns, columns);
  if (RequireWindow(t, window).GetFontId() == 0)
    ReportFatalScriptError(display_messages::kNoFont, t);
}

// The item texts of a script array of count pointers, each to a text that ends in its memory.
std::vector<const char*> ItemTexts(CThread& t, std::uint32_t array, std::int32_t count) {
  const std::uint8_t* pointers = AccessScriptMemory(array, std::uint64_t{4} * count, t);
  std::vector<const char*> texts;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t pointer = ReadWord(pointers, i);
    const std::span<std::uint8_t> memory = TranslatePointer(pointer, t);
    if (memory.data() == nullptr || std::memchr(memory.data(), 0, memory.size()) == nullptr)
      ReportInvalidPointer(pointer, t);
    texts.push_back(reinterpret_cast<const char*>(memory.data()));
  }
  return texts;
}

// Shown as the choices show it: the text layer at level 0, the window recomposed, no parts.
void ShowTextLayer(ChoiceWindow& window) {
  window.SetTextLayerLevel(0);
  window.SetTextLayerVisible(1);
  window.Recompose();
  window.HideAllParts();
}

template <typename Choice>
std::unique_ptr<Choice> MakeItemChoice(CThread& t, std::uint32_t window, std::int32_t count,
                                       std::uint32_t texts, std::int32_t columns,
                                       std::uint32_t centred, std::uint32_t colour,
                                       std::int32_t initial, std::uint32_t cancel) {
  CheckItems(t, window, count, initial, columns);
  const std::vector<const char*> items = ItemTexts(t, texts, count);
  auto choice = std::make_unique<Choice>(&t, window);
  choice->SetItems(count, items.data(), columns, centred, colour);
  choice->SetSelection(initial);
  choice->EnableCancel(cancel);
  return choice;
}

std::uint32_t Wait(CThread& t, std::unique_ptr<CProcedure> choice) {
  t.SetProcedure(std::move(choice));
  return kHandlerReexamine;
}

std::uint32_t SelectItem(CThread& t) {
  const auto [window, count, texts, columns, centred, colour, initial, cancel] =
      PopArguments<Handle, Int, Word, Int, Word, Word, Int, Word>(t);
  return Wait(t, MakeItemChoice<CProcSelectItem>(t, window, count, texts, columns, centred, colour,
                                                 initial, cancel));
}

std::uint32_t DrawSelectItemsInstruction(CThread& t) {
  const auto [window, count, texts, columns, centred, colour] =
      PopArguments<Handle, Int, Word, Int, Word, Word>(t);
  CheckItems(t, window, count, 0, columns);
  const std::vector<const char*> items = ItemTexts(t, texts, count);
  std::array<ChoiceRect, kMaxItems> rects{};
  DrawSelectItems(window, rects.data(), count, items.data(), columns, centred, colour);
  ShowTextLayer(RequireWindow(t, window));
  return kHandlerNext;
}

// The marked and blinking choices: a refused marker destroys the choice and ends the script.
template <typename Choice>
std::uint32_t SelectItemWithMarks(CThread& t) {
  const auto [window, count, texts, columns, centred, colour, initial, cancel, bitmap1, x1, y1,
              bitmap2, x2, y2] = PopArguments<Handle, Int, Word, Int, Word, Word, Int, Word, Bitmap,
                                              Int, Int, Bitmap, Int, Int>(t);
  auto choice =
      MakeItemChoice<Choice>(t, window, count, texts, columns, centred, colour, initial, cancel);
  const std::uint32_t code = choice->SetMarkBitmaps(bitmap1, x1, y1, bitmap2, x2, y2);
  if (code != 0) choice.reset();
  switch (code) {
    case kMark1Missing:
      ReportFatalScriptErrorF(t, kMarkMissing, Signed(bitmap1));
    case kMark1Refused:
      ReportFatalScriptErrorF(t, kMarkUnusable, Signed(bitmap1));
    case kMark2Missing:
      ReportFatalScriptErrorF(t, kMarkMissing, Signed(bitmap2));
    case kMark2Refused:
      ReportFatalScriptErrorF(t, kMarkUnusable, Signed(bitmap2));
    default:
      return Wait(t, std::move(choice));
  }
}

void CheckIconCount(CThread& t, std::int32_t count) {
  if (count < 1 || count > static_cast<std::int32_t>(kMaxIcons))
    ReportFatalScriptErrorF(t, kIconCount, count);
}

// The icon choices: a missing icon bitmap destroys the choice (the icons before it stay drawn)
// and ends the script.
template <typename Choice, std::uint32_t RecordSize>
std::uint32_t SelectIcon(CThread& t) {
  const auto [window, count, icons, keys, focus_mode, cancel, hit_by_image] =
      PopArguments<Handle, Int, Word, Word, Word, Word, Word>(t);
  CheckIconCount(t, count);
  if (focus_mode > 3) ReportFatalScriptErrorF(t, kFocusMode, Signed(focus_mode));
  RequireWindow(t, window);
  const std::uint8_t* records = AccessScriptMemory(icons, std::uint64_t{RecordSize} * count, t);
  const std::uint8_t* key_codes =
      keys != 0 ? AccessScriptMemory(keys, std::uint64_t{4} * count, t) : nullptr;
  auto choice = std::make_unique<Choice>(&t, window, focus_mode);
  choice->EnableCancel(cancel);
  if (choice->SetIcons(count, records, hit_by_image != 0) != 0) {
    choice.reset();
    ReportFatalScriptError(kIconBitmaps, t);
  }
  if (key_codes != nullptr) choice->SetShortcutKeys(key_codes);
  return Wait(t, std::move(choice));
}

void DrawIcons(CThread& t, std::uint32_t window, std::int32_t count, const std::uint8_t* records) {
  DrawWindowIcons(window, count, records);
  ShowTextLayer(RequireWindow(t, window));
}

std::uint32_t DrawWindowIconsInstruction(CThread& t) {
  const auto [window, count, icons] = PopArguments<Handle, Int, Word>(t);
  CheckIconCount(t, count);
  RequireWindow(t, window);
  DrawIcons(t, window, count, AccessScriptMemory(icons, std::uint64_t{kIconRecordSize} * count, t));
  return kHandlerNext;
}

// Each extended record is drawn as {x, y, first bitmap, no focused bitmap}.
std::uint32_t DrawWindowIconsEx(CThread& t) {
  const auto [window, count, icons] = PopArguments<Handle, Int, Word>(t);
  CheckIconCount(t, count);
  RequireWindow(t, window);
  const std::uint8_t* records =
      AccessScriptMemory(icons, std::uint64_t{kIconRecordExSize} * count, t);
  std::vector<std::uint8_t> reduced(std::size_t{kIconRecordSize} * count);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* from = records + std::size_t{kIconRecordExSize} * i;
    std::uint8_t* to = reduced.data() + std::size_t{kIconRecordSize} * i;
    std::memcpy(to, from, 12);
    WriteWord(to, 3, kNoChoiceBitmap);
  }
  DrawIcons(t, window, count, reduced.data());
  return kHandlerNext;
}

std::uint32_t SetSelectHighlightColors(CThread& t) {
  const auto [colour1, colour2] = PopArguments<Word, Word>(t);
  SetSelectItemHighlightColours(colour1, colour2);
  return kHandlerNext;
}

std::uint32_t SetSelectBlinkInterval(CThread& t) {
  SetSelectItemBlinkInterval(std::get<0>(PopArguments<Word>(t)));
  return kHandlerNext;
}

std::uint32_t SetSelectPointerMove(CThread& t) {
  const auto [key_set, easing, duration, rate] = PopArguments<Word, Word, Word, Word>(t);
  SetSelectItemPointerMove(key_set, easing, duration, rate);
  return kHandlerNext;
}

std::uint32_t SetRequireActiveWindowInstruction(CThread& t) {
  SetRequireActiveWindow(std::get<0>(PopArguments<Word>(t)));
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0xA0, SelectItem, "SELECT_ITEM"},
    {0xA1, DrawSelectItemsInstruction, "DRAW_SELECT_ITEMS"},
    {0xA2, SelectItemWithMarks<CProcSelectItemEx>, "SELECT_ITEM_MARKED"},
    {0xA3, SelectItemWithMarks<CProcSelectItemExBlink>, "SELECT_ITEM_BLINKING"},
    {0xA4, SetSelectHighlightColors, "SET_SELECT_HIGHLIGHT_COLORS"},
    {0xA5, SetSelectBlinkInterval, "SET_SELECT_BLINK_INTERVAL"},
    {0xA6, SetSelectPointerMove, "SET_SELECT_POINTER_MOVE"},
    {0xAF, SetRequireActiveWindowInstruction, "SET_REQUIRE_ACTIVE_WINDOW"},
    {0xB0, SelectIcon<CProcSelectIcon, kIconRecordSize>, "SELECT_ICON"},
    {0xB1, SelectIcon<CProcSelectIconEx, kIconRecordExSize>, "SELECT_ICON_EX"},
    {0xB4, DrawWindowIconsInstruction, "DRAW_WINDOW_ICONS"},
    {0xB5, DrawWindowIconsEx, "DRAW_WINDOW_ICONS_EX"},
};

}  // namespace

std::span<const InstructionRow> SelectionInstructionRows() { return kRows; }

}  // namespace kve
