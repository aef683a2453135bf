/*
 * Runs a whole installation under one modal dialog. The dialog advances by posted commands: a
 * start command launches the copy thread for one part, and the command that reports the part as
 * copied posts the start of the next. It ends with 1 when no part is left and with 0 on failure or
 * cancel. RunInstaller then waits for the copy thread, registers the installation if the dialog
 * gave 1, and closes through EndInstallation with the outcome.
 */
#include "installer/run_installer.h"

#include <chrono>
#include <string>
#include <thread>

#include "installer/copy_thread.h"
#include "installer/install_context.h"
#include "installer/installation.h"
#include "installer/installation_procedure.h"
#include "platform/dialogs/dialogs.h"
#include "shell/main_window.h"
#include "shell/system_info.h"

namespace kve {
namespace {

constexpr int kPartText = 1013;
constexpr int kFileBar = 1014;
constexpr int kPartsBar = 1015;
constexpr int kCancel = 1016;

// The controls leave 16 free on both sides of the width of 380: the bars are 348 wide, and the
// button ends at 284 + 80 = 364.
platform::DialogSpec ProgressDialog(bool japanese) {
  platform::DialogSpec spec;
  spec.title = kInstallerCaption;
  spec.width = 380;
  spec.height = 150;
  spec.owner = GetMainWindow();
  using platform::ControlKind;
  spec.controls.push_back(platform::MakeControl(kPartText, ControlKind::kLabel, 16, 14, 348, 20));
  spec.controls.push_back(platform::MakeControl(kFileBar, ControlKind::kProgress, 16, 42, 348, 18));
  spec.controls.push_back(
      platform::MakeControl(kPartsBar, ControlKind::kProgress, 16, 70, 348, 18));
  spec.controls.push_back(
      platform::MakeButton(kCancel, 284, 106, 80, 28, japanese ? "中止" : "Cancel", false, true));
  return spec;
}

std::string InstallingText(bool japanese, const std::string& part) {
  return japanese ? "『" + part + "』をインストール中…" : "Installing \"" + part + "\"...";
}

void PostCommand(platform::WindowId dialog, std::uint32_t command, std::uint32_t value) {
  platform::WindowMessage message;
  message.message = platform::kMsgCommand;
  message.wparam = command;
  message.lparam = value;
  platform::PostDialogMessage(dialog, std::move(message));
}

// Cancel: never waits on the install lock while a disc prompt holds it.
void CancelPressed(platform::WindowId dialog) {
  InstallContext& context = GetInstallContext();
  std::unique_lock lock(context.install_lock, std::defer_lock);
  for (;;) {
    if (context.prompt_showing) return;
    if (lock.try_lock()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Tested again because a prompt may have opened between the last test and taking the lock. The
  // lock stays held while the user is asked and until running is false, so code that takes it
  // cannot slip in between.
  if (context.prompt_showing || !AskInstallQuit()) return;
  context.running = false;
  platform::EndDialog(dialog, 0);
}

void ProgressProcedure(platform::WindowId dialog, const platform::WindowMessage& message,
                       bool japanese) {
  InstallContext& context = GetInstallContext();
  if (message.message == platform::kMsgInitDialog) {
    CenterWindowOnScreen(dialog);
    context.owner = dialog;
    SetInstallRunning(true);
    platform::ShowControl(dialog, kCancel, context.cancel_button > 0);
    platform::SetControlRange(dialog, kPartsBar, 0, static_cast<int>(context.part_names.size()));
    platform::SetDialogBusy(dialog, true);
    PostCommand(dialog, kCommandStartPart, 0);
    return;
  }
  // Closing the window counts as Cancel, but only when the Cancel button is shown. Otherwise the
  // message is dropped and the dialog stays open.
  if (message.message == platform::kMsgClose) {
    if (context.cancel_button > 0) CancelPressed(dialog);
    return;
  }
  if (message.message != platform::kMsgCommand) return;
  const auto value = static_cast<std::uint32_t>(message.lparam);
  switch (static_cast<std::uint32_t>(message.wparam)) {
    case kCommandStartPart: {
      InstallThreadStart start = StartInstallThread(value, context);
      if (start.outcome != InstallThreadStart::kStarted) {
        // With three parts, the report for part 2 moves the parts bar to 3 and posts a start for
        // 3. StartInstallThread answers kPastLastPart, and the dialog ends with 1. Another outcome
        // that is not kStarted ends it with 0.
        platform::EndDialog(dialog, start.outcome == InstallThreadStart::kPastLastPart ? 1 : 0);
        return;
      }
      SetInstallThreadHandle(std::move(start.copy));
      platform::SetControlText(dialog, kPartText,
                               InstallingText(japanese, context.part_names[value]));
      platform::SetControlRange(dialog, kFileBar, 0, 10);
      platform::SetControlValue(dialog, kFileBar, 0);
      return;
    }
    case kCommandPartCopied:
      // The finished thread is closed before the next start is posted, so its handle is dealt with
      // before SetInstallThreadHandle receives a new one.
      CloseInstallThreadWhenDone();
      platform::SetControlValue(dialog, kPartsBar, static_cast<int>(value) + 1);
      PostCommand(dialog, kCommandStartPart, value + 1);
      return;
    case kCommandPartFailed:
      platform::EndDialog(dialog, 0);
      return;
    case kCommandBlockTotal:
      platform::SetControlRange(dialog, kFileBar, 0, static_cast<int>(value));
      return;
    case kCommandBlocksDone:
      platform::SetControlValue(dialog, kFileBar, static_cast<int>(value));
      return;
    default:
      break;
  }
  if (platform::ControlOf(message) == kCancel &&
      platform::NotificationOf(message) == platform::kClicked) {
    CancelPressed(dialog);
  }
}

}  // namespace

std::int32_t RunInstaller(const InstallationRequest& request) {
  // Returning here skips EndInstallation, which would otherwise act while another installation is
  // still active.
  if (IsInstallationActive()) return 0;
  CreatedFolderRecord folders;
  if (PrepareInstallation(request, folders) != InstallationSetup::kReady) {
    EndInstallation(false, folders);
    return 0;
  }
  const bool japanese = IsJapaneseUi();
  const int shown = platform::RunModalDialog(
      ProgressDialog(japanese),
      [japanese](platform::WindowId dialog, const platform::WindowMessage& message) {
        ProgressProcedure(dialog, message, japanese);
      });
  // The dialog is gone: a copy still running stops at its next block, and is waited for.
  SetInstallRunning(false);
  CloseInstallThreadWhenDone();
  GetInstallContext().owner = 0;
  // Registration runs only after a dialog result of 1. If it fails, the copied parts count as
  // failed too, and EndInstallation receives false.
  const bool success = shown == 1 && RegisterInstallation(request) != 0;
  EndInstallation(success, folders);
  return success ? 1 : 0;
}

}  // namespace kve
