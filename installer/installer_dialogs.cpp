/*
 * Shows the installer's modal dialogs and turns the user's answers into plain result codes. The
 * folder and size dialogs each build a DialogSpec, hand it to RunModalDialog with a local message
 * procedure, and map the value given to EndDialog to their own result. Paths pass between two
 * forms: ShownPath for the edit, EnginePath for the checks and the stored choice. The folder
 * dialog checks a path both after browsing and at Next, since the edit may be typed into in
 * between.
 */
#include "installer/installer_dialogs.h"

#include <vector>

#include "foundation/files/created_folders.h"
#include "foundation/files/file_dialogs.h"
#include "installer/copy_thread.h"
#include "installer/install_paths.h"
#include "installer/run_installer.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/path.h"
#include "platform/files/special_folders.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/system_info.h"

namespace kve {
namespace {

constexpr int kFolderEdit = 1000;
constexpr int kBrowse = 1001;
constexpr int kProgramsCheck = 1002;
constexpr int kDesktopCheck = 1003;
constexpr int kNext = 1004;
constexpr int kFolderCancel = 1005;
// The ids from kMinimum to kMaximum must stay consecutive and in this order: the size dialog adds
// the disabled choice to kMinimum and returns the checked id minus kMinimum.
constexpr int kDescription = 1006;
constexpr int kMinimum = 1007;
constexpr int kStandard = 1008;
constexpr int kMaximum = 1009;
constexpr int kBack = 1010;
constexpr int kInstall = 1011;
constexpr int kSizeCancel = 1012;
constexpr int kGroupFolder = 1;
constexpr int kGroupShortcut = 2;
constexpr int kGroupSize = 3;

// Lower than kEditUnits, so an overlong path can be typed and is then refused at Next.
constexpr std::size_t kMaxChosenFolder = 700;
constexpr std::size_t kEditUnits = 780;
constexpr std::uint32_t kBoxWarning = 0x30;

// The first two answer Next, the last two a folder picked with Browse.
struct Texts {
  const char* illegal_path;
  const char* not_fixed;
  const char* browsed_illegal;
  const char* browsed_not_fixed;
};

Texts WarningTexts(bool japanese) {
  if (japanese) {
    return {"無効なパスが指定されています。",
            "固定ディスクドライブ以外の場所にはインストールできません。",
            "無効なフォルダが指定されました。", "固定ディスクドライブ以外の場所が指定されました。"};
  }
  return {"An illegal path was selected.", "Please choose a stationary harddrive.",
          "An illegal path was selected.", "Non-stationary device was selected."};
}

void Warn(const char* text) { ShowEngineMessageBox(text, kInstallerCaption, kBoxWarning); }

// The edit shows Linux paths; the engine holds its own form.
std::string ShownPath(const std::string& engine_path) {
  // A single leading "\" marks a path from the Linux root: "\home\games" is shown as
  // "/home/games". A server path such as "\\server\share" and a drive path such as "c:\games" keep
  // their form.
  if (!engine_path.empty() && engine_path[0] == '\\' &&
      (engine_path.size() < 2 || engine_path[1] != '\\')) {
    std::string shown = engine_path;
    for (char& c : shown) {
      if (c == '\\') c = '/';
    }
    return shown;
  }
  return engine_path;
}

// Reverses ShownPath for text from the edit; only a leading "/" calls for conversion, so
// "c:\games" passes through.
std::string EnginePath(const std::string& shown) {
  return !shown.empty() && shown[0] == '/' ? platform::PosixToEnginePath(shown) : shown;
}

// Matches "\" and "c:\", but neither "c:" nor "c:\games".
bool IsBareDrive(const std::string& path) {
  return path == "\\" || (path.size() == 3 && path[1] == ':' && path[2] == '\\');
}

// Creates the path on trial and removes what that created; whether it could be made.
bool CanCreateFolder(const std::string& path) {
  // The folder is really made, not just judged by its name. Removal runs after a failure too, so
  // parents made before the failing level go as well.
  CreatedFolderRecord trial;
  const bool made = CreateFolderPath(&trial, path.c_str()) != 0;
  RemoveCreatedFolders(&trial);
  FreeInstallRecord(&trial);
  return made;
}

platform::DialogSpec FolderDialog(bool japanese, const std::optional<std::string>& next_text) {
  platform::DialogSpec spec;
  spec.title = kInstallerCaption;
  spec.width = 420;
  spec.height = 212;
  spec.owner = GetMainWindow();
  using platform::ControlKind;
  using platform::MakeButton;
  using platform::MakeControl;
  spec.controls.push_back(MakeControl(kGroupFolder, ControlKind::kGroup, 10, 8, 400, 66,
                                      japanese ? "インストールフォルダ" : "Installation Folder"));
  spec.controls.push_back(MakeControl(kFolderEdit, ControlKind::kEdit, 20, 34, 280, 24));
  spec.controls.push_back(
      MakeButton(kBrowse, 310, 32, 90, 28, japanese ? "参照" : "Browse...", false, false));
  spec.controls.push_back(MakeControl(kGroupShortcut, ControlKind::kGroup, 10, 84, 400, 76,
                                      japanese ? "ショートカット" : "Shortcut"));
  spec.controls.push_back(MakeControl(
      kProgramsCheck, ControlKind::kCheckBox, 20, 106, 380, 22,
      japanese ? "プログラムフォルダにショートカットを作成する" : "Add shortcut to start menu"));
  spec.controls.push_back(
      MakeControl(kDesktopCheck, ControlKind::kCheckBox, 20, 130, 380, 22,
                  japanese ? "デスクトップにショートカットを作成する" : "Add shortcut to desktop"));
  spec.controls.push_back(MakeButton(
      kNext, 220, 172, 90, 28, next_text ? *next_text : (japanese ? "次へ" : "Next"), true, false));
  spec.controls.push_back(
      MakeButton(kFolderCancel, 320, 172, 90, 28, japanese ? "中止" : "Cancel", false, true));
  return spec;
}

}  // namespace

std::int32_t BrowseForFolder(std::string& folder, const std::optional<std::string>& title,
                             const std::optional<std::string>& initial_folder) {
  std::string start = initial_folder.value_or(std::string());
  // An empty initial folder counts as none. If the home folder cannot be found either, the picker
  // gets an empty start.
  if (start.empty()) {
    platform::FileResult<std::string> home =
        platform::GetSpecialFolder(platform::SpecialFolder::kHome);
    if (home) start = *home;
  }
  const std::optional<std::string> chosen =
      GetFileDialogs().PickFolder(title ? *title : InstallerText("PLEASESELECTTHEFOLDER"), start);
  // A cancelled or empty pick leaves the caller's folder as it was.
  if (!chosen || chosen->empty()) return 0;
  folder = *chosen;
  return 1;
}

std::int32_t ShowInstallFolderDialog(InstallFolderChoice& choice, bool folder_editable,
                                     const std::optional<std::string>& initial_folder,
                                     std::uint32_t programs_shortcut,
                                     std::uint32_t desktop_shortcut,
                                     const std::optional<std::string>& sub_folder,
                                     const std::optional<std::string>& next_text) {
  const bool japanese = IsJapaneseUi();
  const Texts texts = WarningTexts(japanese);
  const std::string sub = sub_folder.value_or(std::string());
  // Runs while RunModalDialog below blocks, so it may capture the locals and choice by reference.
  // Returning without EndDialog keeps the dialog open, which is how a warning lets the user
  // correct the path.
  auto procedure = [&](platform::WindowId dialog, const platform::WindowMessage& message) {
    if (message.message == platform::kMsgInitDialog) {
      CenterWindowOnScreen(dialog);
      platform::SetEditLimit(dialog, kFolderEdit, kEditUnits);
      platform::SetControlText(dialog, kFolderEdit, ShownPath(initial_folder.value_or("")));
      // With a fixed folder both ways to change it are off, and Next then skips the path checks
      // and leaves choice.folder untouched.
      platform::EnableControl(dialog, kFolderEdit, folder_editable);
      platform::EnableControl(dialog, kBrowse, folder_editable);
      platform::SetControlValue(dialog, kProgramsCheck, programs_shortcut != 0 ? 1 : 0);
      platform::SetControlValue(dialog, kDesktopCheck, desktop_shortcut != 0 ? 1 : 0);
      return;
    }
    if (message.message == platform::kMsgClose) {
      platform::EndDialog(dialog, 0);
      return;
    }
    if (message.message != platform::kMsgCommand ||
        platform::NotificationOf(message) != platform::kClicked) {
      return;
    }
    switch (platform::ControlOf(message)) {
      case kNext: {
        if (folder_editable) {
          // The checks need the engine form, not the shown one; the trial creation comes last
          // because it touches the disk.
          std::string path = EnginePath(platform::GetControlText(dialog, kFolderEdit));
          if (path.size() > kMaxChosenFolder || IsValidInstallPath(path) == 0) {
            Warn(texts.illegal_path);
            return;
          }
          if (IsOnFixedDrive(path) == 0) {
            Warn(texts.not_fixed);
            return;
          }
          // Keeps the installation out of the root itself: with the sub folder "Game", "c:\"
          // becomes "c:\Game", while "c:\games" is taken as typed.
          if (IsBareDrive(path)) path += sub;
          if (!CanCreateFolder(path)) {
            Warn(texts.illegal_path);
            return;
          }
          // Written only once the checks have passed, so a refused path never reaches the caller.
          choice.folder = path;
        }
        choice.programs_shortcut = platform::GetControlValue(dialog, kProgramsCheck) != 0 ? 1 : 0;
        choice.desktop_shortcut = platform::GetControlValue(dialog, kDesktopCheck) != 0 ? 1 : 0;
        platform::EndDialog(dialog, 1);
        return;
      }
      case kBrowse: {
        std::string chosen;
        if (BrowseForFolder(chosen, InstallerText("PLEASESELECTTHEFOLDER"), std::nullopt) == 0) {
          return;
        }
        if (chosen.size() > kMaxChosenFolder || IsValidInstallPath(chosen) == 0) {
          Warn(texts.browsed_illegal);
          return;
        }
        if (IsOnFixedDrive(chosen) == 0) {
          Warn(texts.browsed_not_fixed);
          return;
        }
        // A drive root ends in "\", so that is cut before the join: "d:\" and "Game" give
        // "d:\Game", not a doubled "\" that IsValidInstallPath refuses. Unlike at Next, the sub
        // folder is added to whatever folder was picked: "d:\games" gives "d:\games\Game".
        if (!chosen.empty() && chosen.back() == '\\') chosen.pop_back();
        platform::SetControlText(dialog, kFolderEdit, ShownPath(chosen + "\\" + sub));
        return;
      }
      case kFolderCancel:
        platform::EndDialog(dialog, 0);
        return;
      default:
        return;
    }
  };
  const int result = platform::RunModalDialog(FolderDialog(japanese, next_text), procedure);
  // Whatever ends the dialog other than Next counts as cancelled.
  return result == 1 ? 1 : 0;
}

std::int32_t ShowInstallConfigurationDialog(const std::optional<std::string>& description,
                                            const std::optional<std::string>& minimum,
                                            const std::optional<std::string>& standard,
                                            const std::optional<std::string>& maximum,
                                            std::uint32_t disabled_choice,
                                            std::uint32_t back_button) {
  const bool with_minimum = minimum.has_value();
  platform::DialogSpec spec;
  spec.title = kInstallerCaption;
  spec.width = 400;
  // The difference of 26 is one radio row, the same as between the two group heights below.
  spec.height = with_minimum ? 236 : 210;
  spec.owner = GetMainWindow();
  using platform::ControlKind;
  using platform::MakeButton;
  using platform::MakeControl;
  spec.controls.push_back(
      MakeControl(kDescription, ControlKind::kLabel, 12, 10, 376, 60, description.value_or("")));
  const int group_height = with_minimum ? 100 : 74;
  spec.controls.push_back(
      MakeControl(kGroupSize, ControlKind::kGroup, 12, 76, 376, group_height, "インストール構成"));
  // Each radio takes the next row: with a minimum they sit at 98, 124 and 150; without it standard
  // moves up to 98.
  int y = 98;
  const auto radio = [&](int id, const std::string& text) {
    platform::DialogControl control = MakeControl(id, ControlKind::kRadio, 24, y, 350, 22, text);
    control.group = kGroupSize;
    spec.controls.push_back(control);
    y += 26;
  };
  if (with_minimum) radio(kMinimum, *minimum);
  radio(kStandard, standard.value_or("標準"));
  radio(kMaximum, maximum.value_or("最大"));
  const int buttons_y = spec.height - 40;
  spec.controls.push_back(MakeButton(kBack, 12, buttons_y, 90, 28, "戻る", false, false));
  spec.controls.push_back(
      MakeButton(kInstall, 198, buttons_y, 90, 28, "インストール", true, false));
  spec.controls.push_back(MakeButton(kSizeCancel, 298, buttons_y, 90, 28, "中止", false, true));
  // Without a minimum text the kMinimum radio does not exist, so the scan at kInstall starts one
  // id later.
  const int first = with_minimum ? kMinimum : kStandard;
  auto procedure = [&](platform::WindowId dialog, const platform::WindowMessage& message) {
    if (message.message == platform::kMsgInitDialog) {
      CenterWindowOnScreen(dialog);
      // Choices 0 to 2 map to ids 1007 to 1009; a larger value disables nothing, and 0 is skipped
      // when there is no minimum radio to disable.
      if (disabled_choice <= 2 && (with_minimum || disabled_choice != 0)) {
        platform::EnableControl(dialog, kMinimum + static_cast<int>(disabled_choice), false);
      }
      // Maximum is preselected unless it is the disabled one; then standard takes its place.
      platform::SetControlValue(dialog, disabled_choice == 2 ? kStandard : kMaximum, 1);
      platform::ShowControl(dialog, kBack, back_button > 0);
      return;
    }
    if (message.message == platform::kMsgClose) {
      platform::EndDialog(dialog, -1);
      return;
    }
    if (message.message != platform::kMsgCommand ||
        platform::NotificationOf(message) != platform::kClicked) {
      return;
    }
    switch (platform::ControlOf(message)) {
      case kInstall:
        for (int id = first; id <= kMaximum; ++id) {
          if (platform::GetControlValue(dialog, id) != 0) {
            // The id becomes the choice: 1009 - 1007 gives 2 for maximum.
            platform::EndDialog(dialog, id - kMinimum);
            return;
          }
        }
        return;
      case kBack:
        platform::EndDialog(dialog, 3);
        return;
      case kSizeCancel:
        platform::EndDialog(dialog, -1);
        return;
      default:
        return;
    }
  };
  const int result = platform::RunModalDialog(spec, procedure);
  // An aborted dialog is reported like a cancelled one.
  return result == platform::kDialogAborted ? -1 : result;
}

}  // namespace kve
