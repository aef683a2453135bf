/*
 * Runs an engine program from a private copy instead of from the installation medium.
 * RunSetupProgram asks MediumOfPrivateCopy whether this process is already the relocated copy; if
 * not, RestartFromPrivateCopy tries to replace the process with one, and only a failure lets it
 * carry on in place. In either case RunSetup does the work: CopyEngine finds and copies the
 * engine, RunAndWait runs it, and the cleanup follows. The medium folder passes between the two
 * processes in an environment variable.
 */
#include "companions/setup/setup_launcher.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "companions/uninstaller/delete_file_or_folder.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/files/path.h"
#include "platform/files/private_folder.h"
#include "platform/system/process.h"

namespace kve {
namespace {

constexpr std::uint32_t kRemoveAnything =
    kDeleteFiles | kDeleteFolders | kDeleteRecursively | kDeleteClearReadOnly;  // 0x60003
constexpr int kDeleteTries = 100;
constexpr auto kDeleteRetryDelay = std::chrono::milliseconds(10);

// "/media/setup" gives "/media", "/setup" gives "/", and a bare "setup" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFile(const std::string& path) {
  platform::FileResult<platform::FileInfo> info =
      platform::GetFileInfo(platform::PosixToEnginePath(path));
  return info && info->kind == platform::EntryKind::kFile;
}

// The engine's copy in the private folder and the folder of the engine on the medium.
struct EngineCopy {
  std::string copy;
  std::string medium_folder;
};

// Beside the launcher, else in the first direct sub-folder (by name) whose engine file copies.
std::optional<EngineCopy> CopyEngine(const std::string& module_folder, const std::string& folder,
                                     const SetupCopier& copier) {
  std::vector<std::string> candidates{module_folder};
  // A failed listing is no error: the launcher's own folder stays as the only candidate.
  if (platform::FileResult<std::vector<platform::FolderEntry>> entries =
          platform::ListFolder(platform::PosixToEngineFolder(module_folder) + "*")) {
    for (const platform::FolderEntry& entry : *entries) {
      if (entry.info.kind == platform::EntryKind::kFolder) {
        candidates.push_back(module_folder + "/" + entry.name);
      }
    }
  }
  for (const std::string& candidate : candidates) {
    if (std::optional<std::string> copy =
            CopyToTemp(candidate + "/" + kSetupEngineName, folder, copier)) {
      return EngineCopy{*copy, candidate};
    }
  }
  return std::nullopt;
}

bool RunAndWait(const EngineCopy& engine) {
  std::unique_ptr<platform::Process> child;
  // The first argument is the program's own name by convention. The engine's exit code is not
  // looked at, so true means only that it started and was waited for.
  if (platform::Process::Start(engine.copy, {engine.copy, engine.medium_folder, kLauncherArgument},
                               FolderOf(engine.copy),
                               child) != platform::Process::StartResult::kStarted) {
    return false;
  }
  child->Wait(-1);
  return true;
}

void RemoveCopy(const std::string& copy) {
  for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
    // A result of 0 can mean "already gone" as well as "could not be deleted", so IsFile decides
    // whether another try is needed.
    if (DeleteFileOrFolder(copy, kRemoveAnything) != 0 || !IsFile(copy)) return;
    std::this_thread::sleep_for(kDeleteRetryDelay);
  }
  DeleteFileOrFolder(copy, kDeleteFiles | kDeleteAtRestart);
}

// A folder for the owner alone (as private program folders are made) that holds only the copy.
bool IsPrivateCopyFolder(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == folder.size()) return false;
  const platform::FileResult<platform::OpenFolder> parent = platform::OpenFolder::Open(
      platform::PosixToEngineFolder(slash == 0 ? "/" : folder.substr(0, slash)), "");
  if (!parent) return false;
  // Status is asked of the parent by name, so that a link to a folder shows as a link and is
  // refused.
  const platform::FileResult<platform::EntryStatus> status =
      parent->Status(folder.substr(slash + 1));
  const platform::FileResult<std::vector<platform::FolderEntry>> entries =
      platform::ListFolder(platform::PosixToEngineFolder(folder) + "*");
  return status && status->kind == platform::NameKind::kFolder && (status->mode & 0777) == 0700 &&
         entries && entries->size() == 1 && (*entries)[0].name == kSetupCopyName;
}

}  // namespace

std::optional<std::string> CopyToTemp(const std::string& candidate, const std::string& folder,
                                      const SetupCopier& copier) {
  if (!IsFile(candidate)) return std::nullopt;
  for (int number = 0; number < kSetupCopyNumbers; ++number) {
    // Each name, up to "KVE_099999", takes 10 characters and the closing NUL, so 16 bytes are
    // enough.
    char name[16];
    std::snprintf(name, sizeof(name), "KVE_%06d", number);
    const std::string path = folder + "/" + name;
    DeleteFileOrFolder(path, kRemoveAnything);
    // The result of the removal is ignored: if an old entry stays, the copier's own result decides
    // whether to go on to the next number.
    if (copier(candidate, folder, name)) return path;
  }
  return std::nullopt;
}

int RunSetup(const std::string& medium_folder, const std::string& private_folder,
             const SetupCopier& copier) {
  const std::optional<EngineCopy> engine = CopyEngine(medium_folder, private_folder, copier);
  const bool ran = engine && RunAndWait(*engine);
  if (engine) RemoveCopy(engine->copy);
  // Carries out now what RemoveCopy may have only recorded, while the folder still exists, instead
  // of at program exit.
  RunRecordedDeletions();
  DeleteFileOrFolder(private_folder, kRemoveAnything);
  return ran ? 0 : 1;
}

std::optional<std::string> MediumOfPrivateCopy(const std::string& module_path) {
  const std::optional<std::string> medium =
      platform::Process::TakeEnvironmentVariable(kMediumVariable);
  if (!medium || medium->empty() || medium->front() != '/') return std::nullopt;
  // Only the copy, alone in the folder made for it, removes its folder at the end; a variable
  // inherited by a launcher on the medium must not make it remove the medium's folder.
  const std::string folder = FolderOf(module_path);
  // A bare "setup" without a folder is refused too: its folder is ".", and "./setup" differs from
  // "setup".
  if (folder == *medium || module_path != folder + "/" + kSetupCopyName ||
      !IsPrivateCopyFolder(folder)) {
    return std::nullopt;
  }
  return medium;
}

void RestartFromPrivateCopy(const std::string& module_path, const SetupCopier& copier) {
  const std::optional<std::string> folder = platform::MakePrivateProgramFolder();
  if (!folder) return;
  const std::string copy = *folder + "/" + kSetupCopyName;
  if (copier(module_path, *folder, kSetupCopyName)) {
    // Comes back only on failure, so the removal below serves both a failed copy and a failed
    // start.
    platform::Process::ReplaceRunning(copy, {copy}, kMediumVariable, FolderOf(module_path));
  }
  DeleteFileOrFolder(*folder, kRemoveAnything);
}

int RunSetupProgram(const std::string& module_path, const SetupCopier& copier) {
  // This check must come first: without it the private copy would restart itself over and over.
  if (const std::optional<std::string> medium = MediumOfPrivateCopy(module_path)) {
    return RunSetup(*medium, FolderOf(module_path), copier);
  }
  RestartFromPrivateCopy(module_path, copier);
  // Any folder the restart made is gone again by now, so the work in place needs a new one.
  const std::optional<std::string> folder = platform::MakePrivateProgramFolder();
  if (!folder) return 1;
  return RunSetup(FolderOf(module_path), *folder, copier);
}

}  // namespace kve
