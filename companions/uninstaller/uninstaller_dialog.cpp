/*
 * Shows the clone's uninstall window and connects it to the deletion engine. RunUninstallerDialog
 * supplies the installation folder, the program path and a private list folder, then runs the
 * dialog. OnOK writes the generated list, tells the engine which folders it may touch and starts
 * its worker. The worker's reports return as posted messages, so WindowProc updates the bar and
 * shows the result on the dialog's side, and OnCancel is the common way out after a run as well as
 * before one.
 */
#include "companions/uninstaller/uninstaller_dialog.h"

#include <optional>
#include <vector>

#include "companions/uninstaller/uninstall_info.h"
#include "companions/uninstaller/uninstaller_app.h"
#include "foundation/text/text_conversion.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/files/private_folder.h"
#include "platform/system/system_language.h"

namespace kve {
namespace {

constexpr char kDescription[] = "Uninstaller for Brindlecove";
constexpr char kLegalNotice[] = "Copyright (C) Quorvane. All rights reserved.";
constexpr int kVersionControl = 1003;
constexpr int kLegalControl = 1005;

// The low ten bits of a Windows language identifier are the primary language, and 0x11 is
// Japanese: 0x0411 & 0x3FF = 0x11.
bool JapaneseUi() { return (platform::UserInterfaceLanguage() & 0x3FF) == 0x11; }

// The text with its first "%s" replaced.
std::string Substitute(std::string text, std::string_view value) {
  const std::size_t at = text.find("%s");
  // A text without "%s" comes back unchanged, and a "%s" inside the value is not replaced again.
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Gives the form UninstallRowPaths asks for, without a closing separator; a path of one character
// is kept.
std::string EngineFolder(const std::string& posix_folder) {
  std::string folder = platform::PosixToEnginePath(posix_folder);
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

platform::DialogSpec UninstallerDialogSpec() {
  // Decides the Cancel text only. The message and the check box are created without text and get
  // theirs in OnInitDialog.
  const bool japanese = JapaneseUi();
  platform::DialogSpec spec;
  spec.title = TextByKey("PRODUCTNAME_SHOW");
  spec.width = 420;
  spec.height = 170;
  using platform::ControlKind;
  spec.controls.push_back(
      platform::MakeControl(kMainMessageControl, ControlKind::kLabel, 16, 14, 388, 36));
  spec.controls.push_back(
      platform::MakeControl(kKeepUserDataControl, ControlKind::kCheckBox, 16, 56, 388, 22));
  spec.controls.push_back(
      platform::MakeControl(kProgressControl, ControlKind::kProgress, 16, 88, 388, 18));
  spec.controls.push_back(platform::MakeButton(
      kAboutControl, 16, 126, 150, 28, TextByKey("VERSIONINFORMATIONOFUNINSTALLER"), false, false));
  spec.controls.push_back(platform::MakeButton(kOkControl, 234, 126, 80, 28, "OK", true, false));
  spec.controls.push_back(platform::MakeButton(kCancelControl, 324, 126, 80, 28,
                                               japanese ? "キャンセル" : "Cancel", false, true));
  return spec;
}

// Used by the listener methods, which the worker calls, so that they leave the controls to
// WindowProc.
void Post(platform::WindowId dialog, std::uint32_t message_id, std::uint64_t wparam,
          std::int64_t lparam) {
  platform::WindowMessage message;
  message.message = message_id;
  message.wparam = wparam;
  message.lparam = lparam;
  platform::PostDialogMessage(dialog, std::move(message));
}

// The clone's own folder when the clone lies there alone (the folder the starter made for it).
std::optional<std::string> ListFolderFor(const std::string& module_path) {
  const std::string folder = FolderOfPath(module_path);
  const platform::FileResult<std::vector<platform::FolderEntry>> entries =
      platform::ListFolder(platform::PosixToEnginePath(folder) + "\\*");
  // The list folder becomes a tree the engine may delete from, so the program's folder is taken
  // only when the clone is its single entry. Otherwise a fresh private folder is made.
  if (entries && entries->size() == 1 && (*entries)[0].name == kCloneFileName) return folder;
  return platform::MakePrivateProgramFolder();
}

}  // namespace

int CUnInstallerDlg::DoModal() {
  return platform::RunModalDialog(
      UninstallerDialogSpec(),
      [this](platform::WindowId dialog, const platform::WindowMessage& message) {
        WindowProc(dialog, message);
      });
}

// Only the finished state is passed on. wparam is 1 for success and 0 for failure or a stop;
// lparam 0 marks the first of two passes through the queue.
void CUnInstallerDlg::OnStateChanged(std::uint32_t state, std::uint32_t value) {
  if (state == kUninstallStateFinished) Post(window_, kMsgUninstallEnded, value == 0 ? 1 : 0, 0);
}

void CUnInstallerDlg::OnProgress(std::uint32_t position) {
  Post(window_, kMsgUninstallProgress, 0, position);
}

void CUnInstallerDlg::WindowProc(platform::WindowId dialog,
                                 const platform::WindowMessage& message) {
  switch (message.message) {
    case platform::kMsgInitDialog:
      OnInitDialog(dialog);
      return;
    case platform::kMsgClose:
      OnCancel();
      return;
    case kMsgUninstallProgress:
      // The range set in OnInitDialog equals the engine's, so the position needs no scaling: 32768
      // is half the bar.
      platform::SetControlValue(window_, kProgressControl, static_cast<int>(message.lparam));
      return;
    case kMsgUninstallEnded:
      // Once more through the queue, so the full bar is drawn before the box covers it.
      if (message.lparam == 0) {
        // lparam 1 marks the second pass, and wparam carries the result along unchanged.
        Post(window_, kMsgUninstallEnded, message.wparam, 1);
        return;
      }
      if (message.wparam == 1) {
        MessageBoxByKey(window_, "UNINSTALLATIONISCOMPLETED", "PRODUCTNAME_SHOW", 0);
      } else {
        MessageBoxByKey(window_, "ERROROCCURREDDURINGUNINSTALLATION", "PRODUCTNAME_SHOW",
                        kBoxIconStop);
      }
      // Closes through OnCancel so that the worker, which may still be returning from its last
      // report, is waited for.
      OnCancel();
      return;
    case platform::kMsgCommand:
      // Commands are handled below the switch; other messages have returned by then.
      break;
    default:
      return;
  }
  if (platform::NotificationOf(message) != platform::kClicked) return;
  switch (platform::ControlOf(message)) {
    case kOkControl:
      OnOK();
      return;
    case kCancelControl:
      OnCancel();
      return;
    case kAboutControl: {
      CAboutDlg about;
      about.SetModulePath(module_path_);
      about.DoModal(window_);
      return;
    }
    default:
      return;
  }
}

void CUnInstallerDlg::OnInitDialog(platform::WindowId dialog) {
  // Stored first because the listener methods and the button handlers all use window_.
  window_ = dialog;
  platform::SetControlText(dialog, kMainMessageControl,
                           Substitute(TextByKey("MAINMESSAGE"), TextByKey("PRODUCTNAME_SHOW")));
  platform::SetControlText(dialog, kKeepUserDataControl, TextByKey("USERDATAWILLBENOTDELETED"));
  // Ticked at the start, so user data is kept unless the user clears the box.
  platform::SetControlValue(dialog, kKeepUserDataControl, 1);
  platform::SetControlRange(dialog, kProgressControl, 0, static_cast<int>(kUninstallProgressEnd));
  engine_.SetNotifyWindow(dialog);
  // Registered before OK can start the engine, since the worker reads the pointer without a lock.
  engine_.SetListener(this);
}

void CUnInstallerDlg::OnOK() {
  // Disabled before anything else, so a second click cannot begin another run.
  platform::EnableControl(window_, kOkControl, false);
  UninstallRowPaths paths;
  paths.install_folder = EngineFolder(install_folder_);
  paths.user_data_folder = UninstallUserDataFolder();
  paths.uninstaller = platform::PosixToEnginePath(module_path_);
  paths.list_folder = EngineFolder(list_folder_);
  const bool keep = platform::GetControlValue(window_, kKeepUserDataControl) != 0;
  std::string generated;
  // An empty list folder means that no private folder could be made; testing it first keeps the
  // list from being generated without a place for it.
  if (list_folder_.empty() || CreateUninstallInfo(paths, keep, generated) != 0) {
    MessageBoxByKey(window_, "UNINSTINFOGENERATINGHASBEENFAILED", "PRODUCTNAME_SHOW", kBoxIconStop);
    platform::EndDialog(window_, 0);
    return;
  }
  // The same strings went into the rows' paths, which matters because the engine compares paths
  // exactly. The installation, the list folder and the user data may be emptied.
  std::vector<std::string> trees = {paths.install_folder, paths.list_folder};
  std::vector<std::string> single_folders;
  if (paths.user_data_folder) {
    trees.push_back(*paths.user_data_folder);
    // The brand folder may hold more than this product's data, so it is a single folder, removed
    // only when empty.
    single_folders.push_back(BrandFolderOf(*paths.user_data_folder));
  }
  // Has to precede Start, because the worker reads these lists without a lock.
  engine_.SetAllowedFolders(std::move(trees), std::move(single_folders));
  // Start takes UTF-16, while the generated path is UTF-8.
  const std::optional<std::u16string> list_path = ToWideString(generated.c_str());
  if (!list_path || engine_.Start(*list_path) != 0) {
    MessageBoxByKey(window_, "ERROROCCURREDDURINGUNINSTALLATION", "PRODUCTNAME_SHOW", kBoxIconStop);
    platform::EndDialog(window_, 0);
    return;
  }
  platform::SetDialogBusy(window_, true);
}

void CUnInstallerDlg::OnCancel() {
  // The worker reports to this object and posts to its window, so it must have ended before the
  // dialog closes. The wait lasts until the current row is done.
  engine_.Stop();
  // Also reached after a completed run, so 2 does not tell a cancelled run from a finished one.
  platform::EndDialog(window_, 2);
}

int CAboutDlg::DoModal(platform::WindowId owner) {
  platform::DialogSpec spec;
  spec.title = TextByKey("PRODUCTNAME_SHOW");
  spec.width = 360;
  spec.height = 120;
  // Owned by the uninstall window, from which WindowProc opens it.
  spec.owner = owner;
  using platform::ControlKind;
  spec.controls.push_back(
      platform::MakeControl(kVersionControl, ControlKind::kLabel, 16, 14, 328, 20));
  spec.controls.push_back(
      platform::MakeControl(kLegalControl, ControlKind::kLabel, 16, 40, 328, 20));
  spec.controls.push_back(platform::MakeButton(kOkControl, 264, 80, 80, 28, "OK", true, true));
  return platform::RunModalDialog(
      spec, [](platform::WindowId dialog, const platform::WindowMessage& message) {
        // The labels are created without text, so they are filled once the dialog exists.
        if (message.message == platform::kMsgInitDialog) {
          platform::SetControlText(dialog, kVersionControl,
                                   std::string(kDescription) + " (ver " + KVE_VERSION + ")");
          platform::SetControlText(dialog, kLegalControl, kLegalNotice);
        } else if (message.message == platform::kMsgClose ||
                   (message.message == platform::kMsgCommand &&
                    platform::ControlOf(message) == kOkControl)) {
          // Closing the window and pressing OK end the box with the same result.
          platform::EndDialog(dialog, 1);
        }
      });
}

void RunUninstallerDialog(const std::string& install_folder) {
  // Stays empty when the program's path cannot be found or converted; ListFolderFor then looks in
  // ".".
  std::string module_path;
  if (const auto program = platform::GetExecutablePath()) {
    if (const auto posix = platform::EngineToPosixPath(*program)) module_path = *posix;
  }
  CUnInstallerDlg dialog;
  dialog.SetInstallFolder(install_folder);
  dialog.SetModulePath(module_path);
  // Without a folder the dialog still opens, and OnOK reports the failure when the user tries to
  // go on.
  dialog.SetListFolder(ListFolderFor(module_path).value_or(std::string()));
  dialog.DoModal();
}

}  // namespace kve
