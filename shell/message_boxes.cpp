#include "shell/message_boxes.h"

#include "interpreter/services/service_hooks.h"
#include "platform/message_box.h"
#include "shell/main_window.h"

namespace kve {
namespace {

constexpr std::int32_t kAbort = 3;
constexpr std::int32_t kRetry = 4;
constexpr std::int32_t kIgnore = 5;

platform::BoxButton Button(std::int32_t id) {
  switch (id) {
    case kBoxAnswerOk:
      return {id, "OK"};
    case kBoxAnswerCancel:
      return {id, "Cancel"};
    case kAbort:
      return {id, "Abort"};
    case kRetry:
      return {id, "Retry"};
    case kIgnore:
      return {id, "Ignore"};
    case kBoxAnswerYes:
      return {id, "Yes"};
    default:
      return {id, "No"};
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

}  // namespace

std::int32_t ShowEngineMessageBox(std::string_view text, std::string_view caption,
                                  std::uint32_t flags) {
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
  // System-modal boxes have no owner; the others belong to the main window.
  request.owner = (flags & kBoxSystemModal) != 0 ? 0 : GetMainWindow();
  request.caption = std::string(caption);
  request.text = std::string(text);
  request.icon = Icon(flags);
  for (std::int32_t id : ids) request.buttons.push_back(Button(id));
  std::size_t default_index = (flags >> 8) & 0x0F;
  request.default_button = default_index < ids.size() ? default_index : 0;
  bool has_cancel = false;
  for (std::int32_t id : ids) has_cancel = has_cancel || id == kBoxAnswerCancel;
  request.escape_id = has_cancel ? kBoxAnswerCancel : ids.back();
  return platform::ShowMessageBox(request);
}

void InstallEngineMessageBoxes() { SetMessageBoxHandler(ShowEngineMessageBox); }

}  // namespace kve
