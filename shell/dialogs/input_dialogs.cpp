/*
 * Builds the dialogs from lists of controls, runs them modally and turns their window messages
 * into a result of 1 or 0. The comment and data dialogs share RunOkCancelDialog: its init callback
 * fills the edits through SetUpEdit, and its accept callback reads them through EditResult before
 * the dialog ends. The list dialog has a handler of its own, in which activating an item accepts
 * as well. Output pointers are written only after OK, so Cancel leaves the caller's variables
 * untouched.
 */
#include "shell/dialogs/input_dialogs.h"

#include <limits>
#include <vector>

#include "platform/system/text.h"
#include "shell/dialogs/dialog_text.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/system_info.h"

namespace kve {
namespace {

using platform::ControlKind;
using platform::MakeButton;
using platform::MakeControl;
using platform::WindowId;
using platform::WindowMessage;

// The controls of the dialog templates.
constexpr int kList = 1044;
constexpr int kListPrompt = 1045;
constexpr int kListOk = 1046;
constexpr int kListCancel = 1047;
constexpr int kCommentEdit = 1017;
constexpr int kCommentOk = 1018;
constexpr int kCommentCancel = 1019;
constexpr int kDataEdit1 = 1020;
constexpr int kDataEdit2 = 1021;
constexpr int kDataOk = 1022;
constexpr int kDataCancel = 1023;
constexpr int kDataLabel1 = 1024;
constexpr int kDataLabel2 = 1025;

const char* CancelText() { return IsJapaneseUi() ? "キャンセル" : "Cancel"; }

// Only null selects the default; an empty string stays an empty text. The default is already UTF-8
// and is not converted.
std::string TextOr(const char* text, const char* otherwise) {
  return text != nullptr ? ToDialogText(text) : std::string(otherwise);
}

// The edit's limit in characters and whether only digits go in, from a signed maximum.
struct EditRule {
  // Counted in the edit's characters, not in bytes; 0 sets no limit.
  std::size_t limit = 0;
  bool digits = false;
};

// Applies two cuts in a fixed order: first to kInitialTextBytes, counted in bytes of the engine's
// text and therefore done before the conversion, then to the rule's limit, counted in characters
// and therefore done after it. A null initial text gives an empty edit.
void SetUpEdit(WindowId dialog, int edit, const char* initial, const EditRule& rule) {
  std::string text =
      initial != nullptr ? ToDialogText(CutAtCharacter(initial, kInitialTextBytes)) : "";
  if (rule.limit != 0) {
    // The initial text cut to the maximum, in the edit's own count.
    platform::EditState state;
    // Typing into an empty scratch state applies the edit's own way of counting. No filter is
    // passed, so the digits rule governs what the user types, not the initial text.
    platform::TypeIntoEdit(state, platform::DecodeUtf8(text), nullptr, rule.limit);
    text = platform::EncodeUtf8(state.text);
  }
  platform::SetControlText(dialog, edit, text);
  platform::SetEditLimit(dialog, edit, rule.limit);
  if (rule.digits) platform::SetEditFilter(dialog, edit, FilterDigits);
}

// The cut follows the conversion because kInputTextBytes counts bytes of the engine's text: 200
// two-byte characters in code page 932 are 400 bytes and come back as 127 characters, 254 bytes.
std::string EditResult(WindowId dialog, int edit) {
  return CutAtCharacter(FromDialogText(platform::GetControlText(dialog, edit)), kInputTextBytes);
}

}  // namespace

int RunOkCancelDialog(const platform::DialogSpec& spec, int ok, int cancel,
                      const std::function<void(platform::WindowId)>& init,
                      const std::function<void(platform::WindowId)>& accept) {
  // Lives until the modal loop has returned, so the clock and cursor are restored only after the
  // dialog has ended.
  ModalBracket bracket;
  return platform::RunModalDialog(spec, [&](WindowId d, const WindowMessage& m) {
    if (m.message == platform::kMsgInitDialog) {
      init(d);
    } else if (m.message == platform::kMsgClose) {
      platform::EndDialog(d, 0);
    } else if (m.message == platform::kMsgCommand &&
               platform::NotificationOf(m) == platform::kClicked) {
      if (platform::ControlOf(m) == ok) {
        // accept runs before EndDialog because it reads the controls, which needs the dialog still
        // open.
        accept(d);
        platform::EndDialog(d, 1);
      } else if (platform::ControlOf(m) == cancel) {
        platform::EndDialog(d, 0);
      }
    }
  });
}

// Returns the character to let it in and 0 to refuse it. The minus test looks at the whole text
// and not at the selection, so a minus is refused even when it would replace a fully selected
// "12".
char32_t FilterDigits(const platform::EditState& state, char32_t typed) {
  if (typed >= U'0' && typed <= U'9') return typed;
  if (typed == platform::kBackspaceKey || typed == platform::kDeleteKey) return typed;
  if (typed == U'-' && state.text.empty()) return typed;
  return 0;
}

// Splits items into lines, offers them, and converts the chosen one back to the engine's text.
// Null items give an empty list; OK without a selection still returns 1, with "" and index -1.
std::uint32_t ShowListSelectionDialog(std::string* out, const char* title, const char* prompt,
                                      const char* items, int* selected_index) {
  std::vector<std::string> lines;
  const std::string all = items != nullptr ? items : "";
  std::size_t start = 0;
  // Empty lines are skipped and a carriage return before the line feed is dropped. From "a\r\n\nb"
  // the list offers "a" and "b", and choosing "b" reports index 1 although it is the third line of
  // items.
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The cut is made in the engine's bytes before the conversion. The result is taken from this
    // vector, so an overlong line is also handed back shortened.
    if (!line.empty()) lines.push_back(ToDialogText(CutAtCharacter(line, kListLineBytes)));
    start = end + 1;
  }
  platform::DialogSpec spec;
  spec.title = TextOr(title, "一覧からの選択");
  spec.owner = GetDialogOwner();
  spec.width = 380;
  spec.height = 340;
  spec.controls = {
      MakeControl(kListPrompt, ControlKind::kLabel, 12, 12, 356, 36,
                  TextOr(prompt, "項目を一つ選択して下さい")),
      MakeControl(kList, ControlKind::kList, 12, 52, 356, 232),
      MakeButton(kListOk, 172, 296, 94, 30, "OK", true, false),
      MakeButton(kListCancel, 274, 296, 94, 30, CancelText(), false, true),
  };
  int chosen = -1;
  ModalBracket bracket;
  const int result = platform::RunModalDialog(spec, [&](WindowId d, const WindowMessage& m) {
    if (m.message == platform::kMsgInitDialog) {
      platform::SetControlItems(d, kList, lines);
      // An empty list has no item 0 to select, so the selection is set to none.
      platform::SetControlSelection(d, kList, lines.empty() ? -1 : 0);
      platform::SetControlFocus(d, kList);
      return;
    }
    if (m.message == platform::kMsgClose) {
      platform::EndDialog(d, 0);
      return;
    }
    if (m.message != platform::kMsgCommand) return;
    const int control = platform::ControlOf(m);
    const std::uint32_t what = platform::NotificationOf(m);
    if ((control == kListOk && what == platform::kClicked) ||
        (control == kList && what == platform::kActivated)) {
      // Read before the dialog ends, while the list can still be asked for its selection.
      chosen = platform::GetControlSelection(d, kList);
      platform::EndDialog(d, 1);
    } else if (control == kListCancel && what == platform::kClicked) {
      platform::EndDialog(d, 0);
    }
  });
  if (result != 1) return 0;
  // The test for a negative index must come first: with nothing selected, lines[chosen] would read
  // outside the vector.
  if (out != nullptr) *out = chosen >= 0 ? FromDialogText(lines[chosen]) : std::string();
  if (selected_index != nullptr) *selected_index = chosen;
  return 1;
}

std::uint32_t ShowCommentDialog(std::string* out, const char* title, const char* initial,
                                std::int32_t maximum) {
  // The sign carries the digits rule: 10 allows ten characters of any kind, -10 ten characters
  // with only digits typed. Widening to 64 bits before negating keeps the lowest 32-bit value from
  // overflowing.
  const EditRule rule{
      static_cast<std::size_t>(maximum < 0 ? -static_cast<std::int64_t>(maximum) : maximum),
      maximum < 0};
  platform::DialogSpec spec;
  spec.title = TextOr(title, "コメント入力");
  spec.owner = GetDialogOwner();
  // The Japanese template and the other one differ only in their buttons' texts here.
  spec.width = 420;
  spec.height = 96;
  spec.controls = {
      MakeControl(kCommentEdit, ControlKind::kEdit, 12, 12, 396, 28),
      MakeButton(kCommentOk, 212, 54, 94, 30, "OK", true, false),
      MakeButton(kCommentCancel, 314, 54, 94, 30, CancelText(), false, true),
  };
  // Filled by the accept callback through its reference, and copied to the caller only once the
  // result is known to be 1.
  std::string text;
  const int result = RunOkCancelDialog(
      spec, kCommentOk, kCommentCancel,
      [&](WindowId d) {
        SetUpEdit(d, kCommentEdit, initial, rule);
        platform::SetControlFocus(d, kCommentEdit);
        // The caret at the end of the initial text.
        platform::SelectEditText(d, kCommentEdit, std::numeric_limits<int>::max(), -1);
      },
      [&](WindowId d) { text = EditResult(d, kCommentEdit); });
  if (result != 1) return 0;
  if (out != nullptr) *out = text;
  return 1;
}

std::uint32_t ShowDataInputDialog(std::uint32_t variant, std::string* out1, std::string* out2,
                                  const char* title, const char* label1, const char* initial1,
                                  std::int32_t maximum1, std::uint32_t digits_only1,
                                  const char* label2, const char* initial2, std::int32_t maximum2,
                                  std::uint32_t digits_only2) {
  // The sign has no second meaning here, since the digits rule has its own argument: a negative
  // maximum counts as 0, which sets no limit.
  const auto limit = [](std::int32_t maximum) {
    return static_cast<std::size_t>(maximum > 0 ? maximum : 0);
  };
  const EditRule rule1{limit(maximum1), digits_only1 != 0};
  const EditRule rule2{limit(maximum2), digits_only2 != 0};
  const int width = variant != 0 ? 560 : 400;
  const int edit_x = 140;
  // Leaves a margin of 12 on the right, where the Cancel button also ends: the wide dialog gets
  // edits of 408 (560 - 140 - 12), the other one edits of 248.
  const int edit_width = width - edit_x - 12;
  platform::DialogSpec spec;
  spec.title = TextOr(title, "データ入力");
  spec.owner = GetDialogOwner();
  spec.width = width;
  spec.height = 132;
  spec.controls = {
      MakeControl(kDataLabel1, ControlKind::kLabel, 12, 16, edit_x - 20, 22,
                  TextOr(label1, "第一文字列")),
      MakeControl(kDataEdit1, ControlKind::kEdit, edit_x, 12, edit_width, 28),
      MakeControl(kDataLabel2, ControlKind::kLabel, 12, 52, edit_x - 20, 22,
                  TextOr(label2, "第二文字列")),
      MakeControl(kDataEdit2, ControlKind::kEdit, edit_x, 48, edit_width, 28),
      MakeButton(kDataOk, width - 208, 90, 94, 30, "OK", true, false),
      MakeButton(kDataCancel, width - 106, 90, 94, 30, CancelText(), false, true),
  };
  std::string text1;
  std::string text2;
  // Null and "" both count as no initial text.
  const bool first_empty = initial1 == nullptr || *initial1 == '\0';
  const bool second_empty = initial2 == nullptr || *initial2 == '\0';
  const int result = RunOkCancelDialog(
      spec, kDataOk, kDataCancel,
      [&](WindowId d) {
        SetUpEdit(d, kDataEdit1, initial1, rule1);
        SetUpEdit(d, kDataEdit2, initial2, rule2);
        // The second edit gets the focus only when the first has text and the second has none;
        // with both filled the focus starts in the first.
        platform::SetControlFocus(d, first_empty || !second_empty ? kDataEdit1 : kDataEdit2);
      },
      [&](WindowId d) {
        text1 = EditResult(d, kDataEdit1);
        text2 = EditResult(d, kDataEdit2);
      });
  if (result != 1) return 0;
  if (out1 != nullptr) *out1 = text1;
  if (out2 != nullptr) *out2 = text2;
  return 1;
}

}  // namespace kve
