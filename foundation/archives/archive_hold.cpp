/*
 * Keeps one process-wide list of held folders and answers whether an archive path lies below any
 * of them. A hold adds its folders to the list, then has the global chain and the registry let go
 * of their files, and its destructor takes the same strings out again. A mutex guards the list,
 * and an atomic copy of its length lets checks return early.
 */
#include "foundation/archives/archive_hold.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/archive_registry.h"
#include "platform/files/path.h"

namespace kve {
namespace {

std::mutex held_mutex;
std::vector<std::string> held_folders;  // one entry per hold and folder
// Lets every archive check skip the lock and the path translation while nothing is held.
std::atomic<std::size_t> held_count{0};

std::string WithoutClosingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The character after the prefix must be a slash: "/mnt/cd" covers "/mnt/cd/a.arc" but not
// "/mnt/cdrom/a.arc". The root needs its own case because it keeps its slash.
bool IsBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

ArchiveFolderHold::ArchiveFolderHold(std::vector<std::string> posix_folders) {
  for (std::string& folder : posix_folders) {
    if (!folder.empty() && folder[0] == '/') folders_.push_back(WithoutClosingSlash(folder));
  }
  if (folders_.empty()) return;
  {
    std::lock_guard lock(held_mutex);
    held_folders.insert(held_folders.end(), folders_.begin(), folders_.end());
    held_count.store(held_folders.size());
  }
  // The folders are listed before the readers are told to close, so a reopening in between is
  // already refused. The lock must be free by now, since ReleaseIfHeld comes back through
  // IsArchivePathHeld, which takes it.
  if (CArchive* chain = GetGlobalArchiveChain()) chain->ReleaseHeldFiles();
  if (ArchiveRegistry* registry = GetArchiveRegistry()) registry->ReleaseHeldFiles();
}

ArchiveFolderHold::~ArchiveFolderHold() {
  if (folders_.empty()) return;
  std::lock_guard lock(held_mutex);
  for (const std::string& folder : folders_) {
    // One occurrence is erased per folder, so a second hold on the same folder stays in force.
    auto found = std::find(held_folders.begin(), held_folders.end(), folder);
    if (found != held_folders.end()) held_folders.erase(found);
  }
  held_count.store(held_folders.size());
}

bool IsArchivePathHeld(std::string_view utf8_engine_path) {
  if (held_count.load() == 0) return false;
  platform::FileResult<std::string> posix = platform::EngineToPosixPath(utf8_engine_path);
  // A path that names no file cannot be open on the disc either.
  if (!posix) return false;
  std::lock_guard lock(held_mutex);
  return std::any_of(held_folders.begin(), held_folders.end(),
                     [&](const std::string& folder) { return IsBelow(*posix, folder); });
}

}  // namespace kve
