/*
 * Brackets the copying of the parts with shared setup and teardown. PrepareInstallation makes the
 * folders and fills the shared InstallContext, RegisterInstallation flushes the copied data and
 * runs the registration steps, and EndInstallation keeps or undoes the result. The same
 * CreatedFolderRecord must go to the first and the last, since it carries what a rollback has to
 * remove.
 */
#include "installer/installation.h"

#include "foundation/containers/hash_list.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/engine_folders.h"
#include "installer/copy_thread.h"
#include "installer/install_context.h"
#include "installer/install_paths.h"
#include "installer/install_registration.h"
#include "platform/files/open_folder.h"
#include "shell/message_boxes.h"

namespace kve {
namespace {

constexpr std::uint32_t kBoxStop = 0x10;

std::string TextOf(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// The old list goes first, so a path that cannot be composed leaves no list from an earlier
// folder. A failed read is ignored and does not fail the setup.
void ReadDataFolderHashList() {
  FreeHashList();
  const std::optional<std::string> path =
      ComposeUtf8Path(GetEngineFolders().data_folder.c_str(), false, "KVE.hvl");
  if (path) (void)ReadHashList(path->c_str());
}

}  // namespace

InstallationSetup PrepareInstallation(const InstallationRequest& request,
                                      CreatedFolderRecord& top) {
  // Starts from an empty record, so a rollback removes folders of this attempt only.
  FreeInstallRecord(&top);
  std::string target = TextOf(request.target_folder);
  while (target.size() > 1 && (target.back() == '\\' || target.back() == '/')) target.pop_back();
  // The limit counts the closing NUL, so 779 bytes is the longest target that passes; empty and
  // overlong targets are refused before any folder is made.
  if (target.empty() || target.size() >= kInstallPathSize ||
      CreateFolderPath(&top, target.c_str()) == 0) {
    RemoveCreatedFolders(&top);
    FreeInstallRecord(&top);
    return InstallationSetup::kTargetFailed;
  }
  const std::vector<std::string>* folders = request.folder_names ? &*request.folder_names : nullptr;
  if (CreateFolderList(&top, target, folders) == 0) {
    RemoveCreatedFolders(&top);
    FreeInstallRecord(&top);
    return InstallationSetup::kFoldersFailed;
  }
  InstallContext& context = GetInstallContext();
  context.target_folder = target;
  context.part_names = request.part_names;
  context.disc_part_counts = request.disc_part_counts;
  const std::size_t discs = request.disc_part_counts.size();
  // Sized by the part counts, so both lists can be indexed by disc: 3 discs with 1 marker give
  // that marker and two empty strings, and surplus markers are dropped.
  context.disc_markers.assign(discs, std::string());
  context.disc_prompts.assign(discs, std::string());
  for (std::size_t i = 0; i < discs; ++i) {
    if (i < request.disc_markers.size()) context.disc_markers[i] = TextOf(request.disc_markers[i]);
    if (i < request.disc_prompts.size()) context.disc_prompts[i] = TextOf(request.disc_prompts[i]);
  }
  context.cancel_button = request.cancel_button;
  context.owner = 0;
  // Clears what an earlier installation left in the shared context; otherwise its cancel would
  // carry over.
  context.cancel_request = false;
  context.prompt_showing = false;
  ClearInstalledFileList(context);
  RefreshMediaDriveTable();
  context.relative_data_folder = GetDataFolderRoot().relative;
  ReadDataFolderHashList();
  return InstallationSetup::kReady;
}

std::uint32_t RegisterInstallation(const InstallationRequest& request) {
  InstallContext& context = GetInstallContext();
  platform::FileResult<platform::OpenFolder> target =
      platform::OpenFolder::Open(context.target_folder, "");
  if (!target || !target->SyncFileSystem()) {
    ShowEngineMessageBox(InstallerText("FILESAVINGFAILED"), "", kBoxStop);
    return 0;
  }
  if (!request.uninstaller) return 1;
  InstallRegistration& registration = Registration();
  const std::vector<std::string>* folders = request.folder_names ? &*request.folder_names : nullptr;
  // The chain stops at the first step that gives 0, and the caller then passes the failure to
  // EndInstallation.
  return registration.WriteUninstallList(context, *request.uninstaller, request.save_slot_count,
                                         request.save_slot_format, folders) != 0 &&
                 registration.InstallUninstaller(context, TextOf(request.company),
                                                 TextOf(request.product), *request.uninstaller,
                                                 TextOf(request.uninstaller_prompt)) != 0 &&
                 registration.WriteInstalledFolder(TextOf(request.company), TextOf(request.product),
                                                   context.target_folder) != 0
             ? 1
             : 0;
}

void EndInstallation(bool success, CreatedFolderRecord& top) {
  InstallContext& context = GetInstallContext();
  context.copier.End();
  FreeHashList();
  if (success) {
    ForgetReplacedFiles(context);
  } else {
    // Files go before folders, so the created folders no longer hold them when their removal is
    // tried.
    DeleteInstalledFiles(context);
    RemoveCreatedFolders(&top);
  }
  ClearInstalledFileList(context);
  FreeInstallRecord(&top);
}

}  // namespace kve
