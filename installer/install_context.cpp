/*
 * Holds the one installation state of the process and turns its list of installed files into a
 * rollback. An entry is added with nothing to undo and marked later with what a rollback must do;
 * DeleteInstalledFiles then acts on the marks, or ForgetReplacedFiles drops the kept old files.
 * The list is used under files_lock and the running flag under install_lock, while the cancel
 * request is atomic.
 */
#include "installer/install_context.h"

#include <utility>

#include "installer/install_paths.h"
#include "platform/files/open_folder.h"

namespace kve {
namespace {

// False when an existing folder on the way from base to base + "\" + name is a link (what
// follows would be made through it).
bool HasNoLinkOnTheWay(const std::string& base, const std::string& name) {
  std::size_t end = 0;
  // Opens each prefix in turn: for "a\b" first "a", then, when no separator is left and end is
  // npos, the whole name.
  while (end != std::string::npos) {
    end = name.find_first_of("\\/", end + 1);
    platform::FileResult<platform::OpenFolder> folder =
        platform::OpenFolder::Open(base, std::string_view(name).substr(0, end));
    if (folder) continue;
    // The first folder that does not open settles the answer: kAccessDenied is taken for a link,
    // while another error, such as a folder not made yet, leaves nothing deeper to check.
    return folder.error().kind != platform::FileErrorKind::kAccessDenied;
  }
  return true;
}

// Works on the leaf inside the opened folder: for "data\a.bin" it opens "data" below the entry's
// folder, then removes "a.bin" or renames "a.bin.inst-old" back to it.
void UndoEntry(const InstalledFileEntry& entry) {
  if (entry.undo == InstalledFileUndo::kLeave) return;
  platform::FileResult<platform::OpenFolder> folder =
      platform::OpenFolder::Open(entry.folder, NameFolder(entry.name));
  if (!folder) return;
  const std::string leaf = NameLeaf(entry.name);
  if (entry.undo == InstalledFileUndo::kDelete) {
    (void)folder->Remove(leaf);
  } else {
    (void)folder->Rename(KeptFileName(leaf), leaf);
  }
}

}  // namespace

std::string KeptFileName(const std::string& file_name) { return file_name + ".inst-old"; }

InstallContext& GetInstallContext() {
  static InstallContext context;
  return context;
}

std::uint32_t CreateFolderList(CreatedFolderRecord* record, const std::string& base,
                               const std::vector<std::string>* names) {
  // No list means nothing to create, which counts as success.
  if (names == nullptr) return 1;
  for (const std::string& name : *names) {
    if (!IsConfinedName(base, name) || !HasNoLinkOnTheWay(base, name)) return 0;
    const std::string path = base + "\\" + name;
    if (CreateFolderPath(record, path.c_str()) == 0) return 0;
  }
  return 1;
}

std::size_t AddInstalledFile(InstallContext& context, const std::string& name,
                             const std::string& folder) {
  std::lock_guard lock(context.files_lock);
  context.installed_files.push_back(
      {name, folder + "\\" + name, folder, InstalledFileUndo::kLeave});
  return context.installed_files.size() - 1;
}

void SetInstalledFileUndo(InstallContext& context, std::size_t index, InstalledFileUndo undo) {
  std::lock_guard lock(context.files_lock);
  if (index < context.installed_files.size()) context.installed_files[index].undo = undo;
}

void ClearInstalledFileList(InstallContext& context) {
  std::lock_guard lock(context.files_lock);
  context.installed_files.clear();
}

void DeleteInstalledFiles(InstallContext& context) {
  std::lock_guard lock(context.files_lock);
  for (auto it = context.installed_files.rbegin(); it != context.installed_files.rend(); ++it) {
    UndoEntry(*it);
    // Cleared so that a second rollback does not delete or rename whatever is there by then.
    it->undo = InstalledFileUndo::kLeave;
  }
}

void ForgetReplacedFiles(InstallContext& context) {
  std::lock_guard lock(context.files_lock);
  for (InstalledFileEntry& entry : context.installed_files) {
    if (entry.undo != InstalledFileUndo::kRestore) continue;
    platform::FileResult<platform::OpenFolder> folder =
        platform::OpenFolder::Open(entry.folder, NameFolder(entry.name));
    if (folder) (void)folder->Remove(KeptFileName(NameLeaf(entry.name)));
    // With the old file given up there is nothing to put back, so a later rollback can only delete
    // the new one.
    entry.undo = InstalledFileUndo::kDelete;
  }
}

bool IsInstallRunning() {
  InstallContext& context = GetInstallContext();
  std::lock_guard lock(context.install_lock);
  return context.running;
}

void SetInstallRunning(bool running) {
  InstallContext& context = GetInstallContext();
  std::lock_guard lock(context.install_lock);
  context.running = running;
}

bool IsInstallCancelRequested() { return GetInstallContext().cancel_request.load(); }

void SetInstallCancelRequest(std::uint32_t request) {
  GetInstallContext().cancel_request.store(request != 0);
}

void SetInstallThreadHandle(std::unique_ptr<CopyJob> copy) {
  // Assigning over a job still held would destroy it, and its destructor waits for that copy.
  GetInstallContext().copy_job = std::move(copy);
}

void CloseInstallThreadWhenDone() {
  InstallContext& context = GetInstallContext();
  if (context.copy_job) {
    context.copy_job->Join();
    context.copy_job.reset();
  }
}

}  // namespace kve
