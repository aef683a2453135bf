/*
 * Plugs callbacks and a picker object into the platform layer and the engine's services, so that
 * dialogs opened from there arrive here. File requests are copied field by field into the
 * platform's form; list requests go to ShowListSelectionDialog, whose 0 becomes nullopt.
 */
#include "shell/dialogs/engine_dialogs.h"

#include <optional>
#include <string>

#include "foundation/files/file_dialogs.h"
#include "interpreter/services/instruction_services.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/file_pickers.h"
#include "shell/dialogs/input_dialogs.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/windows/clipboard.h"

namespace kve {
namespace {

// The pickers behind the file services' open, save and folder dialogs.
class EngineFileDialogs : public FileDialogs {
 public:
  std::optional<std::string> PickFile(const FileDialogRequest& request) override {
    platform::FilePickerRequest picker;
    picker.save = request.save;
    picker.title = request.title;
    picker.filters = request.filters;
    picker.initial_folder = request.initial_folder;
    return platform::PickFile(picker);
  }
  std::optional<std::string> PickFolder(const std::string& title,
                                        const std::string& initial_folder) override {
    ModalBracket bracket;
    return platform::PickFolder(title, initial_folder);
  }
};

}  // namespace

void InstallEngineDialogs() {
  // Static because SetFileDialogs is given its address, which must stay valid after this function
  // returns.
  static EngineFileDialogs file_dialogs;
  platform::SetDialogPlacement(CenterWindowOnScreen);
  // The device check lets a dialog open before the display device has been created; nothing is
  // drawn then.
  platform::SetModalRepaint([] {
    if (IsDeviceCreated()) RenderFrame(0, nullptr, 0, 0);
  });
  SetFileDialogs(&file_dialogs);
  SetListSelectionDialog([](std::string_view title, std::string_view prompt,
                            std::string_view items) -> std::optional<std::string> {
    // A string_view need not end in a null, so the C strings are taken from copies. An empty title
    // or prompt is passed as null, which selects the dialog's default text.
    const std::string t(title);
    const std::string p(prompt);
    const std::string i(items);
    std::string chosen;
    if (ShowListSelectionDialog(&chosen, t.empty() ? nullptr : t.c_str(),
                                p.empty() ? nullptr : p.c_str(), i.c_str()) == 0) {
      return std::nullopt;
    }
    return chosen;
  });
  SetClipboardWriter(
      [](std::string_view text) { return SetClipboardText(std::string(text).c_str()) != 0; });
}

}  // namespace kve
