/*
 * Turns a text, a caption and system-style box flags into a platform message box and returns the
 * id of the pressed button. The flags are read in groups of four bits: the lowest picks the
 * buttons, the next the icon, the third the default button. Button labels follow the interface
 * language, while the ids stay the same.
 */
#include "shell/message_boxes.h"

#include <optional>

#include "foundation/text/text_conversion.h"
#include "foundation/threads/main_thread.h"
#include "interpreter/services/service_hooks.h"
#include "platform/dialogs/message_box.h"
#include "platform/system/text.h"
#include "shell/dialogs/dialog_text.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"

namespace kve {
namespace {

constexpr std::int32_t kAbort = 3;
constexpr std::int32_t kRetry = 4;
constexpr std::int32_t kIgnore = 5;

platform::BoxButton Button(std::int32_t id) {
  const bool japanese = IsJapaneseUi();
  switch (id) {
    case kBoxAnswerOk:
      return {id, "OK"};
    case kBoxAnswerCancel:
      return {id, japanese ? "キャンセル" : "Cancel"};
    case kAbort:
      return {id, japanese ? "中止" : "Abort"};
    case kRetry:
      return {id, japanese ? "再試行" : "Retry"};
    case kIgnore:
      return {id, japanese ? "無視" : "Ignore"};
    case kBoxAnswerYes:
      return {id, japanese ? "はい" : "Yes"};
    default:
      return {id, japanese ? "いいえ" : "No"};
  }
}

platform::BoxIcon Icon(std::uint32_t flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return platform::BoxIcon::kError;
    case 0x20:
      return platform::BoxIcon::kQuestion;
    case 0x30:
      return platform::BoxIcon::kWarning;
    case 0x40:
      return platform::BoxIcon::kInformation;
    default:
      return platform::BoxIcon::kNone;
  }
}

// The copy supplies the terminating null that a string view need not have; text after an embedded
// null is lost.
std::string MixedToUtf8(std::string_view text) {
  return platform::FromUtf16Lossy(platform::CodePage::kUtf8,
                                  MixedToWideString(std::string(text).c_str()));
}

}  // namespace

std::string FormatMessageBoxText(std::string_view text) {
  // Converted before the scan: in code page 932 a backslash byte can be the second half of a
  // character, in UTF-8 it cannot.
  const std::string utf8 = MixedToUtf8(text);
  std::string shown;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\\' && i + 1 < utf8.size() && utf8[i + 1] == 'n') {
      shown += '\n';
      ++i;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

std::string ChooseMessageBoxCaption(std::string_view caption) {
  if (!caption.empty()) return MixedToUtf8(caption);
  // A stored caption wins even when it is empty; the title is used only when none is stored.
  if (const std::optional<std::string>& stored = GetMessageBoxCaption()) {
    return MixedToUtf8(*stored);
  }
  return MixedToUtf8(GetWindowTitle());
}

std::int32_t ShowEngineMessageBox(std::string_view text, std::string_view caption,
                                  std::uint32_t flags) {
  // Indexed by the low four bits of the flags, so the order is fixed; the values 6 to 15 show a
  // lone OK.
  static const std::vector<std::int32_t> kButtonSets[] = {
      {kBoxAnswerOk},
      {kBoxAnswerOk, kBoxAnswerCancel},
      {kAbort, kRetry, kIgnore},
      {kBoxAnswerYes, kBoxAnswerNo, kBoxAnswerCancel},
      {kBoxAnswerYes, kBoxAnswerNo},
      {kRetry, kBoxAnswerCancel},
  };
  std::uint32_t set = flags & 0x0F;
  const std::vector<std::int32_t>& ids = kButtonSets[set < 6 ? set : 0];
  platform::MessageBoxRequest request;
  // System-modal boxes, and boxes asked for off the main thread, have no owner.
  const bool owned = (flags & kBoxSystemModal) == 0 && IsMainThread();
  request.owner = owned ? GetMainWindow() : 0;
  request.caption = ChooseMessageBoxCaption(caption);
  request.text = FormatMessageBoxText(text);
  request.icon = Icon(flags);
  for (std::int32_t id : ids) request.buttons.push_back(Button(id));
  // With flags 0x124 the set is 4 (Yes, No), the icon a question and this index 1, so No is the
  // default; an index past the last button falls back to the first.
  std::size_t default_index = (flags >> 8) & 0x0F;
  request.default_button = default_index < ids.size() ? default_index : 0;
  bool has_cancel = false;
  for (std::int32_t id : ids) has_cancel = has_cancel || id == kBoxAnswerCancel;
  // Without a Cancel button Escape answers with the last one, such as No in a Yes and No box.
  request.escape_id = has_cancel ? kBoxAnswerCancel : ids.back();
  ModalBracket bracket;
  return platform::ShowMessageBox(request);
}

void InstallEngineMessageBoxes() { SetMessageBoxHandler(ShowEngineMessageBox); }

}  // namespace kve
