// A folder held open by its descriptor and reached one component at a time without following
// links, so that whatever is created, linked, renamed or removed in it stays in it, even when
// the names on the way are changed meanwhile. Names given to its operations are single plain
// components: empty, ".", ".." and names holding "/" or "\" are refused with kAccessDenied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "platform/files/file_time.h"

namespace kve::platform {

enum class NameKind { kMissing, kFile, kFolder, kLink, kOther };

struct EntryStatus {
  NameKind kind = NameKind::kMissing;
  std::uint64_t size = 0;
  FileTime last_write = 0;
  std::uint32_t mode = 0;  // the permission bits
};

class OpenFolder {
 public:
  OpenFolder() = default;
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Opens the folder an engine path names (links in it are followed: the caller chose it), then
  // each "\"- or "/"-separated component of below from there, none of which may be a link
  // (kAccessDenied) or a plain name's refusal. kNotFound when a component is missing.
  static FileResult<OpenFolder> Open(std::string_view engine_folder, std::string_view below);

  bool is_open() const { return descriptor_ >= 0; }

  // The entry itself, a link not followed; kind kMissing when there is none.
  FileResult<EntryStatus> Status(std::string_view name) const;
  // An existing file, read only; a link gives kAccessDenied.
  FileResult<File> OpenForRead(std::string_view name) const;
  // A new file without a name in this folder (kOther when the file system cannot make one).
  FileResult<File> CreateUnnamed() const;
  // Gives a file made by CreateUnnamed its name; kAlreadyExists when the name is taken.
  FileResult<void> NameUnnamed(const File& file, std::string_view name) const;
  // Creates a new file; kAlreadyExists when the name is taken (a link included).
  FileResult<File> CreateNew(std::string_view name, std::uint32_t mode = 0666) const;
  // A second name for an existing file (a link is linked itself, never followed).
  FileResult<void> Link(std::string_view existing, std::string_view new_name) const;
  // Renames an entry within the folder, replacing what the new name held.
  FileResult<void> Rename(std::string_view from, std::string_view to) const;
  // Removes a file or a link (never what a link points to).
  FileResult<void> Remove(std::string_view name) const;
  // Removes an empty folder (kAccessDenied for a link).
  FileResult<void> RemoveFolder(std::string_view name) const;
  // Gives the owner write permission on a file or folder (a link gives kAccessDenied).
  FileResult<void> MakeWritable(std::string_view name) const;
  // Writes everything waiting for the file system that holds this folder out to its disk, as
  // one flush for many files (a write error found on the way is reported).
  FileResult<void> SyncFileSystem() const;
  // A folder in this folder; a link gives kAccessDenied.
  FileResult<OpenFolder> OpenChild(std::string_view name) const;
  // The names of the entries ("." and ".." left out), in no particular order.
  FileResult<std::vector<std::string>> ListNames() const;
  // The entry's name as it is on disk: the name itself when it exists (or when nothing matches);
  // else the one entry that differs from it only in ASCII letter case. Two or more such entries
  // refuse the name (kAccessDenied), as do the names the operations refuse.
  FileResult<std::string> MatchName(std::string_view name) const;

 private:
  explicit OpenFolder(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

// An entry named by a relative path below a folder: its folder held open and its name on disk.
// Each component is matched as MatchName does and may not be a link (the entry itself may be
// one); an absolute path, a drive, an empty, "." or ".." component is refused (kAccessDenied).
// kNotFound when a folder on the way is missing; a missing entry has kind kMissing.
struct EntryBelow {
  OpenFolder parent;
  std::string name;
  EntryStatus status;
};
FileResult<EntryBelow> FindEntryBelow(std::string_view engine_folder, std::string_view relative);
// Removes what FindEntryBelow finds: a file or a link (never what it points to) when files is
// set, an empty folder when folders is set. kNotFound when nothing is there, kAccessDenied for a
// refused path or a kind the flags do not allow.
FileResult<void> RemoveBelow(std::string_view engine_folder, std::string_view relative, bool files,
                             bool folders);

// Puts the bytes under the name in the folder as a complete, flushed file with the mode: a
// temporary file named name + ".part" renamed over the name (a link there is replaced, never
// followed). On failure the name keeps what it held.
FileResult<void> ReplaceInFolder(const OpenFolder& folder, std::string_view name,
                                 std::string_view bytes, std::uint32_t mode);

// Whether a name is one plain component that the operations above accept.
bool IsPlainName(std::string_view name);

// The permission bits and times of an open file.
FileResult<void> SetFileMode(const File& file, std::uint32_t mode);
FileResult<void> SetOpenFileTimes(const File& file, FileTime last_access, FileTime last_write);
FileResult<EntryStatus> GetOpenFileStatus(const File& file);
// Starts writing what was written to the file out to the disk and returns without waiting, so
// that a later flush or sync of the file system finds less to do. Only a hint: it guarantees
// nothing, and where the system cannot take it nothing happens.
void StartWriteOut(const File& file);

}  // namespace kve::platform
