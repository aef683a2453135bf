// $B020-$B02A: the text-input box laid over the main window, one at a time.
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/shell/shell_row_support.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/windows/text_entry_box.h"

namespace kve {
namespace {

std::uint32_t CreateInputBox(CThread& t) {
  const auto [x, y, width, height, font, size, maximum, focus] =
      PopArguments<Int, Int, Int, Int, Int, Int, Int, Word>(t);
  // Codes 1 to 4 name the refused argument, and its value goes into the message. The cases have no
  // break: they rely on ReportFatalScriptErrorF not returning, or a bad window size would run on
  // into the font message.
  switch (OpenTextEntryBox(x, y, width, height, font, size, maximum, focus)) {
    case 1:
      ReportFatalScriptErrorF(t, "無効なウィンドウサイズ [ %d, %d ] が指定されました", width,
                              height);
    case 2:
      ReportFatalScriptErrorF(t, "無効なフォント番号 [ %d ] が指定されました", font);
    case 3:
      ReportFatalScriptErrorF(t, "無効なフォントサイズ [ %d ] が指定されました", size);
    case 4:
      ReportFatalScriptErrorF(t, "無効な有効文字数 [ %d ] が指定されました", maximum);
    default:
      // Any other code counts as done. Nothing is pushed, so the script learns of a refusal
      // through the fatal message alone.
      return kHandlerNext;
  }
}

std::uint32_t DeleteInputBox(CThread& t) {
  CloseTextEntryBox();
  // A fixed 0 is pushed whether or not a box was open.
  t.Push(0);
  return kHandlerNext;
}

std::uint32_t SetInputBoxFontRate(CThread& t) {
  const auto [rate] = PopArguments<Word>(t);
  // The setter's own answer goes to the script unchanged.
  t.Push(SetTextEntryWidthRatio(rate));
  return kHandlerNext;
}

std::uint32_t IsInputBoxShown(CThread& t) {
  t.Push(IsTextEntryBoxShown() ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ShowInputBox(CThread& t) {
  const auto [show] = PopArguments<Word>(t);
  // Any nonzero word shows the box; 0 hides it.
  ShowTextEntryBox(show != 0);
  return kHandlerNext;
}

std::uint32_t SetInputBoxColor(CThread& t) {
  const auto [colour] = PopArguments<Word>(t);
  SetTextEntryColour(colour);
  return kHandlerNext;
}

std::uint32_t SetInputBoxText(CThread& t) {
  const auto [text] = PopArguments<Text>(t);
  // The text goes on as it was popped, without the null-to-empty step that the message box rows
  // take.
  SetTextEntryPreset(text);
  return kHandlerNext;
}

std::uint32_t GetInputBoxText(CThread& t) {
  // Write with an empty text serves here for its refusal: on an area of size 0 it ends the script.
  // Without a box that test is skipped, so even a null area gives the script -1, pushed as
  // 0xFFFFFFFF, instead of an error.
  const auto [out] = PopArguments<TextOut>(t);
  // With a box, an area without room for the NUL is refused before anything is written.
  if (IsTextEntryBoxOpen() && out.size() == 0) out.Write("", t);
  // -1 without a box.
  t.Push(static_cast<std::uint32_t>(GetTextEntryText(out.data(), out.size())));
  return kHandlerNext;
}

std::uint32_t SetInputBoxHideOnEnter(CThread& t) {
  const auto [on] = PopArguments<Word>(t);
  // The word is passed on as it is, not reduced to a bool as in SHOW_INPUT_BOX; the same holds for
  // the wide-only row below.
  SetTextEntryCloseOnEnter(on);
  return kHandlerNext;
}

std::uint32_t SetInputBoxWideOnly(CThread& t) {
  const auto [on] = PopArguments<Word>(t);
  SetTextEntryAsciiBlock(on);
  return kHandlerNext;
}

std::uint32_t SetInputBoxAlign(CThread& t) {
  const auto [align] = PopArguments<Word>(t);
  // Unlike the two switches above, this row pushes the setter's answer, so a script has one value
  // to take off the stack.
  t.Push(SetTextEntryAlign(align));
  return kHandlerNext;
}

// The run from 0x20 to 0x2A has no gaps; each number is the low byte of its $B0xx instruction.
constexpr InstructionRow kRows[] = {
    {0x20, CreateInputBox, "CREATE_INPUT_BOX"},
    {0x21, DeleteInputBox, "DELETE_INPUT_BOX"},
    {0x22, SetInputBoxFontRate, "SET_INPUT_BOX_FONT_RATE"},
    {0x23, IsInputBoxShown, "IS_INPUT_BOX_SHOWN"},
    {0x24, ShowInputBox, "SHOW_INPUT_BOX"},
    {0x25, SetInputBoxColor, "SET_INPUT_BOX_COLOR"},
    {0x26, SetInputBoxText, "SET_INPUT_BOX_TEXT"},
    {0x27, GetInputBoxText, "GET_INPUT_BOX_TEXT"},
    {0x28, SetInputBoxHideOnEnter, "SET_INPUT_BOX_HIDE_ON_ENTER"},
    {0x29, SetInputBoxWideOnly, "SET_INPUT_BOX_WIDE_ONLY"},
    {0x2A, SetInputBoxAlign, "SET_INPUT_BOX_ALIGN"},
};

}  // namespace

std::span<const InstructionRow> InputBoxInstructionRows() { return kRows; }

}  // namespace kve
