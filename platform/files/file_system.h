// Questions about and changes to the file system by engine path: what a name is, listing a
// folder with Windows wildcards, folders, removing, renaming and copying, time stamps, temporary
// files, free space, and the process's current folder and program file. Paths are translated and
// resolved as platform/files/path.h describes; folders come back in engine form with a closing "\".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/files/file_time.h"

namespace kve::platform {

enum class EntryKind {
  kFile,
  kFolder,
  kOther,  // devices, sockets, pipes, links that lead nowhere
};

struct FileInfo {
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;  // 0 for folders
  FileTime last_write = 0;
  bool read_only = false;  // no write permission for anyone
  bool link = false;       // the name itself is a symbolic link (the other facts are its target's)
};

// Facts about an existing name (links followed). kNotFound when it does not exist.
FileResult<FileInfo> GetFileInfo(std::string_view engine_path);
// False when absent or of another kind.
bool FileExists(std::string_view engine_path);
bool FolderExists(std::string_view engine_path);

// Sets or clears the read-only state: setting removes every write permission; clearing gives
// the owner write permission back.
FileResult<void> SetReadOnly(std::string_view engine_path, bool read_only);

struct FileTimes {
  FileTime creation = 0;  // the birth time where the file system keeps one, else the earlier of
                          // the last write and the last status change
  FileTime last_access = 0;
  FileTime last_write = 0;
};

FileResult<FileTimes> GetFileTimes(std::string_view engine_path);
// Sets the access and write times; nullopt leaves one as it is. Linux cannot set a creation time.
FileResult<void> SetFileTimes(std::string_view engine_path, std::optional<FileTime> last_access,
                              std::optional<FileTime> last_write);

// True when name matches a Windows wildcard pattern: "*" any run of characters, "?" exactly one
// character (a whole UTF-8 sequence), ASCII letters compared without case, other bytes exactly.
// A pattern ending in ".*" also matches the names without that extension, so "*.*" matches
// every name and "readme.*" matches "readme".
bool MatchesWildcard(std::string_view pattern, std::string_view name);

struct FolderEntry {
  std::string name;  // the name on disk, UTF-8
  FileInfo info;
};

// The entries of a folder whose names match the pattern's last component, as in
// "\game\save\*.dat" (no separator: the current folder). "." and ".." never appear. Sorted by
// name with ASCII letters folded, then by bytes, so the order is the same on every run. An
// empty list when nothing matches; kNotFound when the folder does not exist.
FileResult<std::vector<FolderEntry>> ListFolder(std::string_view engine_pattern);

// Creates one folder; its parent must exist. kAlreadyExists when the name is taken.
FileResult<void> CreateFolder(std::string_view engine_path);
// Creates every missing folder of the path. Returns the folders it created, outermost first,
// in engine form (empty when all existed), so that a caller can take them away again.
// kAlreadyExists when a file stands in the way.
FileResult<std::vector<std::string>> CreateFolderChain(std::string_view engine_path);

// Removes a file (kIsFolder for a folder) or an empty folder (kNotEmpty otherwise).
FileResult<void> RemoveFile(std::string_view engine_path);
FileResult<void> RemoveFolder(std::string_view engine_path);

// Renames or moves a file or folder. An existing target is replaced only when replace is set
// (kAlreadyExists otherwise); a file moves to another file system by copy and remove. Renaming
// a name to a spelling that differs only in case changes its case.
FileResult<void> Rename(std::string_view from_engine_path, std::string_view to_engine_path,
                        bool replace);

// Copies a file's contents, permissions and last-write time. An existing target is replaced only
// when replace is set (kAlreadyExists otherwise); a target that is the source itself gives kOther
// (EINVAL). A failed copy leaves no target behind.
FileResult<void> CopyFile(std::string_view from_engine_path, std::string_view to_engine_path,
                          bool replace);

// TMPDIR when it holds an absolute path, else /tmp. Not checked for existence.
std::string GetTempFolder();

// Creates a new empty file in the folder named prefix + four upper-case hex digits + ".tmp",
// readable and writable by the owner only, and returns its absolute engine path. The number
// starts at random and is unique in the folder; kAlreadyExists when all 65535 names are taken.
FileResult<std::string> CreateTempFile(std::string_view engine_folder, std::string_view prefix);

// Bytes the calling user may still write on the file system that holds the path.
FileResult<std::uint64_t> GetFreeSpace(std::string_view engine_path);

// The process's current folder; relative engine paths are taken from it.
FileResult<std::string> GetCurrentFolder();
FileResult<void> SetCurrentFolder(std::string_view engine_path);

// The absolute engine path of the running program file.
FileResult<std::string> GetExecutablePath();

}  // namespace kve::platform
