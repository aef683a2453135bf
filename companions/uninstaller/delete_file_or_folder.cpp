/*
 * Deletes a file or folder as the flag word allows, either at once or by noting it for later. The
 * public entry points reduce a path to a base folder and a name below it; DeleteFileOrFolderBelow
 * opens the containing folder, and DeleteEntry does the removal through that open folder,
 * recursing when asked. Deferred entries collect in one list shared by the whole process, which
 * RunRecordedDeletions empties on request or at exit.
 */
#include "companions/uninstaller/delete_file_or_folder.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/files/drive_services.h"
#include "foundation/text/text_conversion.h"
#include "platform/files/open_folder.h"

namespace kve {
namespace {

struct RecordedDeletion {
  std::string base;
  std::string relative;
  bool folder = false;
};

std::mutex recorded_lock;
std::vector<RecordedDeletion> recorded;
std::function<bool(std::string_view)> refusal;

bool Refused(std::string_view name) { return refusal && refusal(name); }

void Record(const std::string& base, const std::string& relative, bool folder) {
  std::lock_guard lock(recorded_lock);
  // The static initialiser registers the exit handler once, with the first record; later calls
  // only append.
  static const bool registered = [] { return std::atexit(RunRecordedDeletions) == 0; }();
  (void)registered;
  recorded.push_back({base, relative, folder});
}

std::string Join(std::string_view a, std::string_view b) {
  return a.empty() ? std::string(b) : std::string(a) + "\\" + std::string(b);
}

// Acts on the entry name of the open folder; relative is its path below base (for a record).
std::uint32_t DeleteEntry(const platform::OpenFolder& parent, const std::string& name,
                          const std::string& base, const std::string& relative,
                          std::uint32_t flags) {
  platform::FileResult<platform::EntryStatus> status = parent.Status(name);
  if (!status || status->kind == platform::NameKind::kMissing) return 0;
  const bool folder = status->kind == platform::NameKind::kFolder;
  // Links are skipped, as their targets may lie outside the tree being deleted.
  if ((flags & kDeleteClearReadOnly) != 0 && status->kind != platform::NameKind::kLink) {
    (void)parent.MakeWritable(name);
  }
  if (folder) {
    if ((flags & kDeleteFolders) == 0) return 0;
    if ((flags & kDeleteRecursively) != 0) {
      platform::FileResult<platform::OpenFolder> child = parent.OpenChild(name);
      // A child folder that cannot be opened or listed is not fatal: the removal below is still
      // tried and can succeed if the folder is empty.
      platform::FileResult<std::vector<std::string>> names =
          child ? child->ListNames()
                : platform::FileResult<std::vector<std::string>>(child.error());
      if (names) {
        for (const std::string& entry : *names) {
          (void)DeleteEntry(*child, entry, base, Join(relative, entry), flags);
        }
      }
    }
    // Recorded after its entries, so the list holds children before their folder and the folder
    // can be empty when its turn comes.
    if ((flags & kDeleteAtRestart) != 0) {
      Record(base, relative, true);
      return 1;
    }
    // The refusal sees the path below base, not the full path, and is asked only for removals done
    // now.
    if (Refused(relative)) return 0;
    if (platform::FileResult<void> removed = parent.RemoveFolder(name); !removed) {
      // Flags 0x2 on a folder holding a file give 1 and leave it; flags 0x20002 keep the file too,
      // since kDeleteFiles is not set, but give 0.
      const bool kept_full = removed.error().kind == platform::FileErrorKind::kNotEmpty;
      return kept_full && (flags & kDeleteRecursively) == 0 ? 1 : 0;
    }
    return 1;
  }
  if ((flags & kDeleteFiles) == 0) return 0;
  if ((flags & kDeleteAtRestart) != 0) {
    Record(base, relative, false);
    return 1;
  }
  if (Refused(relative)) return 0;
  return parent.Remove(name) ? 1 : 0;
}

}  // namespace

std::uint32_t DeleteFileOrFolderBelow(const std::string& base, std::string_view relative,
                                      std::uint32_t flags) {
  platform::FileResult<platform::EntryBelow> entry = platform::FindEntryBelow(base, relative);
  if (!entry) return 0;
  return DeleteEntry(entry->parent, entry->name, base, std::string(relative), flags);
}

std::uint32_t DeleteFileOrFolder(const std::string& path, std::uint32_t flags) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
  const std::size_t separator = trimmed.find_last_of("\\/");
  if (separator == std::string::npos) return DeleteFileOrFolderBelow(".", trimmed, flags);
  // "data\save\" becomes base "data" and name "save"; "/x" keeps "/" as its base, since cutting at
  // 0 would leave it empty.
  const std::string base = separator == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, separator);
  return DeleteFileOrFolderBelow(base, trimmed.substr(separator + 1), flags);
}

std::uint32_t DeleteFileOrFolderMultiByte(const char* path, std::uint32_t flags) {
  const std::optional<std::string> utf8 = ConvertToCodePage(path, kEncodingUtf8);
  return utf8 ? DeleteFileOrFolder(*utf8, flags) : 0;
}

std::uint32_t DeleteOnReboot(const std::string& path) {
  return DeleteFileOrFolder(path, kDeleteFiles | kDeleteFolders | kDeleteAtRestart);
}

void RunRecordedDeletions() {
  std::vector<RecordedDeletion> pending;
  {
    std::lock_guard lock(recorded_lock);
    // Swapping under the lock keeps the file work outside it and leaves an empty list, so the run
    // at exit does not repeat deletions already carried out here.
    pending.swap(recorded);
  }
  for (const RecordedDeletion& deletion : pending) {
    (void)platform::RemoveBelow(deletion.base, deletion.relative, !deletion.folder,
                                deletion.folder);
  }
}

void SetRemovalRefusal(std::function<bool(std::string_view name)> refusal_function) {
  refusal = std::move(refusal_function);
}

std::optional<std::string> FolderPathFromCsidl(int csidl) {
  std::uint32_t kind = 0;
  switch (csidl) {
    case 16:
      kind = 1;
      break;
    case 2:
      kind = 2;
      break;
    case 5:
      kind = 3;
      break;
    default:
      return std::nullopt;
  }
  std::string path;
  if (GetSpecialFolderPathForUser(&path, kind) == 0) return std::nullopt;
  return path;
}

}  // namespace kve
