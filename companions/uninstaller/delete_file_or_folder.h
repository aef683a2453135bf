// Deleting a file or a folder by a flag word, as the uninstaller and the setup launcher do:
// files, folders, recursion into folders, clearing the read-only state first, and deletion when
// the program ends instead of now. A link is removed as a file and never entered. Paths are
// reached without following links below the folder they start from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kve {

inline constexpr std::uint32_t kDeleteFiles = 0x1;
inline constexpr std::uint32_t kDeleteFolders = 0x2;
inline constexpr std::uint32_t kDeleteAtRestart = 0x10000;
inline constexpr std::uint32_t kDeleteRecursively = 0x20000;
inline constexpr std::uint32_t kDeleteClearReadOnly = 0x40000;

// 1 when something was deleted or marked; 0 when the path does not exist, the flags do not allow
// its kind, or a file or empty folder could not go. A folder that still holds entries after
// (without kDeleteRecursively) gives 1 and stays.
std::uint32_t DeleteFileOrFolder(const std::string& path, std::uint32_t flags);
// The same for base + "\" + relative, where relative stays below base (an absolute path, a drive,
// an empty, "." or ".." component, or a link on the way refuses it: 0).
std::uint32_t DeleteFileOrFolderBelow(const std::string& base, std::string_view relative,
                                      std::uint32_t flags);

// The same for a multibyte path (UTF-8, or Shift-JIS when it is not UTF-8), turned into UTF-8
// first; 0 when it does not convert.
std::uint32_t DeleteFileOrFolderMultiByte(const char* path, std::uint32_t flags);

// Marks a file or folder (a folder goes only when it is empty by then) for deletion at restart;
// 1 once recorded, 0 when nothing is there.
std::uint32_t DeleteOnReboot(const std::string& path);

// Whether deletion at restart is unavailable on this platform (never on Linux).
inline constexpr bool IsWin9xPlatform() { return false; }

// Deletion at restart: Linux removes a file that is in use, so a marked path is only recorded
// and goes when the program ends (or when the recorded deletions are run before that).
void RunRecordedDeletions();

// Tests (the suite runs as root, who may delete anything): a removal the refusal names fails.
void SetRemovalRefusal(std::function<bool(std::string_view name)> refusal);

// The folder of a CSIDL number (16 desktop, 2 programs menu, 5 documents); nullopt for any other
// (23, the common programs menu, needs the administrator and stays unresolved).
std::optional<std::string> FolderPathFromCsidl(int csidl);

}  // namespace kve
