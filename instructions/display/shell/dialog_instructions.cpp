// $B080-$B08F: message boxes owned by the main window, their caption, the input dialogs (a text,
// two data entries, a choice from a list) and the size of the next dialog.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/shell/shell_row_support.h"
#include "shell/dialogs/input_dialogs.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

// Box flags: the buttons, the icon and the default button.
constexpr std::uint32_t kOkInformation = 64;
constexpr std::uint32_t kYesNoQuestion = 36;
constexpr std::uint32_t kOkCancelInformation = 65;
constexpr std::uint32_t kSecondButtonDefault = 256;
constexpr std::int32_t kPressedOk = 1;
constexpr std::int32_t kPressedYes = 6;

// Turns a null script text into an empty view. Building a string_view straight from null is
// undefined, so the box rows pass their text through here first.
std::string_view TextOf(const char* text) { return text != nullptr ? text : ""; }

std::uint32_t MessageBox(CThread& t) {
  const auto [text] = PopArguments<Text>(t);
  // The script gets no result from this row; the two-button rows below push 1 or 0.
  ShowEngineMessageBox(TextOf(text), "", kOkInformation);
  return kHandlerNext;
}

std::uint32_t YesNo(std::string_view text, bool default_yes) {
  // With No as the default the flags are 36 | 256 = 292; with Yes as the default they stay 36.
  const std::uint32_t flags = kYesNoQuestion | (default_yes ? 0 : kSecondButtonDefault);
  // Any answer but the Yes code counts as no, so the result is strictly 1 or 0.
  return ShowEngineMessageBox(text, "", flags) == kPressedYes ? 1 : 0;
}

std::uint32_t YesNoBox(CThread& t) {
  const auto [text, default_yes] = PopArguments<Text, Word>(t);
  t.Push(YesNo(TextOf(text), default_yes != 0));
  return kHandlerNext;
}

std::uint32_t ConfirmBox(CThread& t) {
  const auto [text, kind, default_first] = PopArguments<Text, Word, Word>(t);
  // Kind 1 alone asks with OK and Cancel. Any other value, 0 included, gets the yes/no box, where
  // default_first plays the part of default_yes.
  if (kind != 1) {
    t.Push(YesNo(TextOf(text), default_first != 0));
    return kHandlerNext;
  }
  // 65 when the first button is the default, 65 | 256 = 321 when the second is.
  const std::uint32_t flags =
      kOkCancelInformation | (default_first != 0 ? 0 : kSecondButtonDefault);
  t.Push(ShowEngineMessageBox(TextOf(text), "", flags) == kPressedOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t SetMessageBoxCaptionRow(CThread& t) {
  const auto [caption] = PopArguments<Text>(t);
  // A null pointer goes on as "no caption given", which stays distinct from an empty text, a
  // caption of no characters.
  SetMessageBoxCaption(caption != nullptr ? std::optional<std::string_view>(caption)
                                          : std::nullopt);
  return kHandlerNext;
}

// The buffer holds the text the edit starts with and receives what was entered.
std::uint32_t TextInputDialog(CThread& t) {
  const auto [buffer, title, prompt, limit] = PopArguments<TextOut, Text, Text, Int>(t);
  (void)prompt;  // the dialog has no place for a prompt
  std::string initial;
  // strnlen stops at the end of the area, so a buffer without a NUL is not read past its extent.
  // For the null pointer the starting text stays empty.
  if (buffer.data() != nullptr)
    initial.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  std::string out;
  const std::uint32_t result = ShowCommentDialog(&out, title, initial.c_str(), limit);
  // Any result but 1 leaves the script's buffer as it was. On 1 a null buffer ends the script
  // inside Write, before the result is pushed.
  if (result == 1) buffer.Write(out, t);
  t.Push(result);
  return kHandlerNext;
}

// Shared body of the two data input rows: it runs the dialog, hands back both texts on result 1
// and pushes the dialog's result unchanged.
std::uint32_t DataInput(CThread& t, std::uint32_t variant, const TextOutArea& out1,
                        const TextOutArea& out2, const char* title, const char* label1,
                        const char* initial1, std::int32_t maximum1, std::uint32_t digits1,
                        const char* label2, const char* initial2, std::int32_t maximum2,
                        std::uint32_t digits2) {
  std::string text1;
  std::string text2;
  const std::uint32_t result =
      ShowDataInputDialog(variant, &text1, &text2, title, label1, initial1, maximum1, digits1,
                          label2, initial2, maximum2, digits2);
  // The texts are collected in locals first, so any other result leaves both areas untouched. The
  // first area is already filled when the second one is checked for room.
  if (result == 1) {
    out1.Write(text1, t);
    out2.Write(text2, t);
  }
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t DataInputDialog(CThread& t) {
  const auto [out1, out2, title, label1, initial1, maximum1, label2, initial2, maximum2] =
      PopArguments<TextOut, TextOut, Text, Text, Text, Int, Text, Text, Int>(t);
  // The short form is the long one with variant 0 and 0 for both digit arguments.
  return DataInput(t, 0, out1, out2, title, label1, initial1, maximum1, 0, label2, initial2,
                   maximum2, 0);
}

std::uint32_t DataInputDialogEx(CThread& t) {
  const auto [variant, out1, out2, title, label1, initial1, maximum1, digits1, label2, initial2,
              maximum2, digits2] =
      PopArguments<Word, TextOut, TextOut, Text, Text, Text, Int, Word, Text, Text, Int, Word>(t);
  return DataInput(t, variant, out1, out2, title, label1, initial1, maximum1, digits1, label2,
                   initial2, maximum2, digits2);
}

std::uint32_t ListSelectionDialog(CThread& t) {
  const auto [out, title, prompt, items] = PopArguments<TextOut, Text, Text, Text>(t);
  std::string chosen;
  const std::uint32_t result = ShowListSelectionDialog(&chosen, title, prompt, items);
  // The chosen entry goes out on result 1 alone; the script has to look at the pushed result
  // before it reads the area.
  if (result == 1) out.Write(chosen, t);
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t SetNextDisplaySize(CThread& t) {
  const auto [width, height] = PopArguments<Int, Int>(t);
  // The result code is turned round for the script: success is 1, any failure 0.
  t.Push(SetNextDialogSize(width, height) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

// The first column is the low byte of the instruction: 0x87 serves $B087. 0x86 and the other
// numbers left out have no row in this table.
constexpr InstructionRow kRows[] = {
    {0x80, MessageBox, "MESSAGE_BOX"},
    {0x81, YesNoBox, "YES_NO_BOX"},
    {0x82, ConfirmBox, "CONFIRM_BOX"},
    {0x83, SetMessageBoxCaptionRow, "SET_MESSAGE_BOX_CAPTION"},
    {0x84, TextInputDialog, "TEXT_INPUT_DIALOG"},
    {0x85, DataInputDialog, "DATA_INPUT_DIALOG"},
    {0x87, DataInputDialogEx, "DATA_INPUT_DIALOG_EX"},
    {0x8C, ListSelectionDialog, "LIST_SELECTION_DIALOG"},
    {0x8F, SetNextDisplaySize, "SET_NEXT_DISPLAY_SIZE"},
};

}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const InstructionRow> DialogInstructionRows() { return kRows; }

}  // namespace kve
