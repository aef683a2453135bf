// The state that every installer operation shares, one per process: what is being installed and
// where, the files installed so far (with how to undo each), the install lock with the running
// flag, the cancel request, the prompt flag, the copy thread and its current copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/files/created_folders.h"
#include "installer/copy_worker.h"
#include "platform/window/window.h"

namespace kve {

// What a rollback does with an installed file.
enum class InstalledFileUndo {
  kLeave,    // nothing of this run is there (an up-to-date part, or a copy that never landed)
  kDelete,   // this run created it
  kRestore,  // this run replaced it: the old file, kept beside it, goes back
};

struct InstalledFileEntry {
  std::string name;       // as listed (the part name)
  std::string full_path;  // folder + "\" + name
  std::string folder;     // the folder the name is relative to
  InstalledFileUndo undo = InstalledFileUndo::kLeave;
};

// The name under which a replaced file is kept until the installation ends.
std::string KeptFileName(const std::string& file_name);

struct InstallContext {
  std::string target_folder;
  std::string relative_data_folder;
  std::vector<std::string> part_names;
  std::vector<std::uint32_t> disc_part_counts;
  std::vector<std::string> disc_markers;
  std::vector<std::string> disc_prompts;
  std::uint32_t cancel_button = 0;
  // The progress dialog in the dialog form; 0 (the main window) otherwise.
  platform::WindowId owner = 0;

  // Guards the running flag and makes each end-of-part report and disc prompt atomic with
  // respect to the progress dialog's Cancel.
  std::mutex install_lock;
  bool running = false;
  std::atomic<bool> cancel_request{false};
  std::atomic<bool> prompt_showing{false};
  CopyWorker copier;
  std::unique_ptr<CopyJob> copy_job;  // the current part's copy

  // Oldest first; the copies add and update entries under the lock.
  std::mutex files_lock;
  std::vector<InstalledFileEntry> installed_files;
};

InstallContext& GetInstallContext();

// Creates base + "\" + name for every name, recording what it creates; 1 when all exist
// afterwards (stops at the first failure). A name that would leave the base counts as a folder
// that cannot be created.
std::uint32_t CreateFolderList(CreatedFolderRecord* record, const std::string& base,
                               const std::vector<std::string>* names);

// Adds an entry (nothing to undo yet) and returns its index.
std::size_t AddInstalledFile(InstallContext& context, const std::string& name,
                             const std::string& folder);
void SetInstalledFileUndo(InstallContext& context, std::size_t index, InstalledFileUndo undo);
void ClearInstalledFileList(InstallContext& context);
// Undoes what the installation did to every listed file, newest first: deletes what it created,
// puts back what it replaced (failures ignored).
void DeleteInstalledFiles(InstallContext& context);
// After a successful installation: the kept old files of the listed ones go.
void ForgetReplacedFiles(InstallContext& context);

bool IsInstallRunning();
void SetInstallRunning(bool running);
bool IsInstallCancelRequested();
void SetInstallCancelRequest(std::uint32_t request);
// The copy becomes the current one (the previous one must have been closed).
void SetInstallThreadHandle(std::unique_ptr<CopyJob> copy);
// Waits for the current copy to end and forgets it; nothing when there is none.
void CloseInstallThreadWhenDone();

}  // namespace kve
