/*
 * Checks and splits engine-style paths, and works out which drives the installation media may be
 * on. Names are tested for staying below a base folder and cut into folder and leaf. The data
 * folder is divided into a drive and a relative path, and that drive heads the list of media
 * drives. The two replaceable hooks share one mutex; each is copied out under it and called after
 * it is released, so a hook may itself set a hook without a deadlock.
 */
#include "installer/install_paths.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/files/engine_folders.h"
#include "platform/files/drives.h"

namespace kve {
namespace {

std::mutex hooks_mutex;
std::function<platform::DriveType(std::string_view)> drive_type_query;
std::function<void()> drive_table_refresh;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Accepts a path from a drive letter, as "C:\games", or from the root, as "\games". The scan
// starts at the first backslash, so a colon after it or a doubled backslash is refused, and
// "\\server\share" already fails at its first character.
std::uint32_t IsValidInstallPath(std::string_view path) {
  std::size_t rest;
  if (path.size() >= 3 && Lower(path[0]) >= 'a' && Lower(path[0]) <= 'z' && path[1] == ':' &&
      path[2] == '\\') {
    rest = 2;
  } else if (!path.empty() && path[0] == '\\') {
    rest = 0;
  } else {
    return 0;
  }
  for (std::size_t i = rest; i < path.size(); ++i) {
    if (i > rest && path[i] == ':') return 0;
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') return 0;
  }
  return 1;
}

void SetPathDriveTypeQuery(std::function<platform::DriveType(std::string_view)> query) {
  std::lock_guard lock(hooks_mutex);
  drive_type_query = std::move(query);
}

std::uint32_t IsOnFixedDrive(std::string_view path) {
  platform::FileResult<std::string> posix = platform::EngineToPosixPath(path);
  // A path that cannot be converted counts as not being on a fixed drive.
  if (!posix) return 0;
  std::function<platform::DriveType(std::string_view)> query;
  {
    std::lock_guard lock(hooks_mutex);
    query = drive_type_query;
  }
  const platform::DriveType type = query ? query(*posix) : platform::GetPathDriveType(*posix);
  return type == platform::DriveType::kFixed ? 1 : 0;
}

bool IsConfinedName(std::string_view base, std::string_view name) {
  // The length test counts the joining separator: base, separator and name together must stay
  // below kInstallPathSize.
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos ||
      base.size() + 1 + name.size() >= kInstallPathSize) {
    return false;
  }
  std::size_t start = 0;
  // The bound includes name.size() so that a trailing separator is caught: for "a\" the second
  // round starts at 2, finds an empty component and refuses the name. For "a\b" start ends at 4
  // and the loop stops.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// "data\sub\a.bin" gives "data\sub"; a name without a separator gives an empty string, meaning the
// base folder itself.
std::string NameFolder(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/");
  return last == std::string_view::npos ? std::string() : std::string(name.substr(0, last));
}

std::string NameLeaf(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? name : name.substr(last + 1));
}

// Drops separators at both ends and turns the inner ones into backslashes: "/games/data/" becomes
// "games\data".
std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The form of the data folder decides the split: "C:\Games\Data" gives "c:" and "Games\Data". Only
// the drive is lowercased; the relative path keeps its case.
DataFolderRoot GetDataFolderRoot() {
  const std::string data = GetEngineFolders().data_folder;
  DataFolderRoot root;
  if (data.size() >= 2 && data[1] == ':') {
    root.drive = {Lower(data[0]), ':'};
    root.relative = Trimmed(std::string_view(data).substr(2));
  } else if (data.size() > 2 && data[0] == '\\' && data[1] == '\\' && data[2] != '?') {
    // "\\Server\Share\data" has its next backslash at 8, giving "\\server" and "Share\data".
    // Without one, find returns npos and min makes the whole string the drive.
    const std::size_t server_end = std::min(data.find('\\', 2), data.size());
    for (std::size_t i = 0; i < server_end; ++i) root.drive.push_back(Lower(data[i]));
    if (server_end < data.size())
      root.relative = Trimmed(std::string_view(data).substr(server_end));
  } else if (!data.empty() && data[0] == '\\') {
    // A path from the root: the mapped drive whose folder holds it.
    platform::FileResult<std::string> posix = platform::EngineToPosixPath(data);
    std::size_t best = 0;
    for (char letter = 'A'; posix && letter <= 'Z'; ++letter) {
      std::optional<std::string> folder = platform::GetDriveFolder(letter);
      if (!folder) continue;
      std::string prefix = *folder;
      while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
      // The character after the prefix must be a slash or the end, otherwise "/mnt/cd" would also
      // claim "/mnt/cd2".
      const bool holds =
          prefix == "/" || (posix->compare(0, prefix.size(), prefix) == 0 &&
                            (posix->size() == prefix.size() || (*posix)[prefix.size()] == '/'));
      // The longest matching folder wins: with "/" and "/mnt/cd" mapped, "/mnt/cd/data" belongs to
      // the second and leaves "data". On equal lengths the earlier letter stays.
      if (holds && (root.drive.empty() || prefix.size() > best)) {
        best = prefix.size();
        root.drive = {Lower(letter), ':'};
        root.relative = Trimmed(std::string_view(*posix).substr(prefix == "/" ? 0 : prefix.size()));
      }
    }
  }
  // When no form or mapped drive fits, the whole folder in lower case serves as the drive, with
  // nothing relative to it.
  if (root.drive.empty()) {
    for (char c : data) root.drive.push_back(Lower(c));
    root.relative.clear();
  }
  return root;
}

void SetDriveTableRefresh(std::function<void()> refresh) {
  std::lock_guard lock(hooks_mutex);
  drive_table_refresh = std::move(refresh);
}

void RefreshMediaDriveTable() {
  std::function<void()> refresh;
  {
    std::lock_guard lock(hooks_mutex);
    refresh = drive_table_refresh;
  }
  if (refresh) {
    refresh();
  } else {
    platform::RefreshDriveTable();
  }
}

std::vector<std::string> ListMediaDrives() {
  // The data folder's own drive comes first, whatever its type.
  std::vector<std::string> drives{GetDataFolderRoot().drive};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const platform::DriveType type = platform::GetDriveType(letter);
    if (type == platform::DriveType::kCdRom || type == platform::DriveType::kRemovable) {
      drives.push_back(std::string(1, Lower(letter)) + ":");
    }
  }
  return drives;
}

std::vector<std::string> ListDiscDriveFolders() {
  std::vector<std::string> folders;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const platform::DriveType type = platform::GetDriveType(letter);
    if (type != platform::DriveType::kCdRom && type != platform::DriveType::kRemovable) continue;
    // A letter that has no folder is left out.
    if (std::optional<std::string> folder = platform::GetDriveFolder(letter)) {
      folders.push_back(std::move(*folder));
    }
  }
  return folders;
}

// Parts are numbered across the discs in order: with counts 3 and 2, parts 0 to 2 are on disc 0,
// parts 3 and 4 on disc 1, and part 5 gives -1.
int GetDiscIndexForPart(const std::vector<std::uint32_t>& disc_part_counts, std::size_t part) {
  // 64 bits wide, so that adding up 32-bit counts does not wrap.
  std::uint64_t covered = 0;
  for (std::size_t disc = 0; disc < disc_part_counts.size(); ++disc) {
    covered += disc_part_counts[disc];
    if (part < covered) return static_cast<int>(disc);
  }
  return -1;
}

}  // namespace kve
