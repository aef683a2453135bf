/*
 * Translates engine paths to Linux paths in two stages. SplitEnginePath picks a root folder and
 * reduces the text to plain components; the public functions then join these, either as written
 * or, in ResolveEnginePath, one by one against the disk. The drive table is the shared state,
 * guarded by its own mutex. SplitEnginePath reads it through GetDriveFolder, so a translation
 * works on its own copy of the root and a later remapping does not affect it.
 */
#include "platform/files/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files/posix_handles.h"

namespace kve::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Comparing sizes first is sound because folding replaces one byte by one byte. Bytes outside A to
// Z pass unchanged, so a UTF-8 "É" and "é" stay different.
bool EqualFoldingAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// 'C' and 'c' both give 2. A result lies within 0 to 25, so callers index the drive arrays with it
// unchecked.
std::optional<int> DriveIndex(char letter) {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  return FoldAscii(letter) - 'a';
}

// Entry i of both arrays describes the same letter. An empty folder marks an unmapped letter and
// goes together with kNone; the setters keep the two in step.
struct DriveTable {
  std::mutex mutex;
  std::array<std::string, 26> folders;
  std::array<DriveType, 26> types;

  DriveTable() { Reset(); }
  // Takes no lock itself: ResetDriveFolders already holds the mutex, which is not recursive, and
  // the constructor runs before another thread can reach the table.
  void Reset() {
    folders.fill(std::string());
    types.fill(DriveType::kNone);
    folders['z' - 'a'].assign(1, '/');
    types['z' - 'a'] = DriveType::kFixed;
  }
};

DriveTable& Drives() {
  static DriveTable table;
  return table;
}

// A Linux folder without its closing "/" (the root stays "/").
std::string TrimFolder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

// Adds the components of a path to the list, applying "." and "..". Engine paths separate with
// "\" and "/"; a Linux path (the current folder) only with "/", since "\" may be part of a name.
void AppendComponents(std::string_view text, bool engine_form,
                      std::vector<std::string>& components) {
  auto separates = [engine_form](char c) { return engine_form ? IsSeparator(c) : c == '/'; };
  std::size_t start = 0;
  // The "<=" allows a last pass with an empty part when the text ends in a separator; that part is
  // dropped below. "a\.\b\..\c" leaves a and c.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !separates(text[end])) ++end;
    std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      // With nothing left to remove, ".." is ignored, which keeps the path at or below its root.
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
}

std::string JoinComponent(const std::string& folder, std::string_view name) {
  std::string result = folder;
  if (result.empty() || result.back() != '/') result += '/';
  result += name;
  return result;
}

struct LexicalPath {
  std::string root;  // an existing Linux folder: "/" or a drive's folder
  std::vector<std::string> components;
};

FileResult<LexicalPath> SplitEnginePath(std::string_view engine_path) {
  const FileError not_found{FileErrorKind::kNotFound, ENOENT};
  // A NUL would end the string early in the system calls, which would then act on a shorter path
  // than the one given.
  if (engine_path.empty() || engine_path.find('\0') != std::string_view::npos) return not_found;
  LexicalPath path;
  // The text after the colon is taken from the drive's folder whether or not a separator follows,
  // so "C:x" and "C:\x" name the same file.
  if (engine_path.size() >= 2 && engine_path[1] == ':') {
    std::optional<std::string> folder = GetDriveFolder(engine_path[0]);
    if (!folder) return not_found;
    path.root = std::move(*folder);
    AppendComponents(engine_path.substr(2), true, path.components);
    return path;
  }
  path.root = "/";
  if (!IsSeparator(engine_path[0])) {
    std::unique_ptr<char, decltype(&free)> current(getcwd(nullptr, 0), &free);
    if (!current) return FileError::FromErrno(errno);
    AppendComponents(current.get(), false, path.components);
  }
  AppendComponents(engine_path, true, path.components);
  return path;
}

std::string Join(const LexicalPath& path, std::size_t count) {
  std::string result = path.root;
  for (std::size_t i = 0; i < count; ++i) result = JoinComponent(result, path.components[i]);
  return result;
}

bool Exists(const std::string& posix_path) {
  struct stat info;
  // lstat looks at a link itself, so a link whose target is gone still counts as existing.
  return lstat(posix_path.c_str(), &info) == 0;
}

// The entry of the folder that equals name with ASCII case folded, first in byte order.
std::optional<std::string> FindCaseVariant(const std::string& folder, std::string_view name) {
  FolderStream dir(folder.c_str());
  if (dir.get() == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (!EqualFoldingAscii(candidate, name)) continue;
    // readdir gives entries in no set order; keeping the smallest makes the choice independent of
    // it.
    if (!best || candidate < *best) best = std::string(candidate);
  }
  return best;
}

}  // namespace

std::string PosixToEnginePath(std::string_view posix_path) {
  std::string result(posix_path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::string PosixToEngineFolder(std::string_view posix_path) {
  std::string result = PosixToEnginePath(posix_path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

bool IsAbsoluteEnginePath(std::string_view engine_path) {
  return (!engine_path.empty() && IsSeparator(engine_path[0])) ||
         engine_path.find(':') != std::string_view::npos;
}

bool SetDriveFolder(char letter, std::string_view posix_folder) {
  std::optional<int> index = DriveIndex(letter);
  if (!index || (!posix_folder.empty() && posix_folder[0] != '/')) return false;
  DriveTable& table = Drives();
  std::lock_guard lock(table.mutex);
  table.folders[*index] = TrimFolder(posix_folder);
  // A letter that was already mapped keeps its type when only the folder changes: a kCdRom drive
  // stays kCdRom.
  if (posix_folder.empty()) {
    table.types[*index] = DriveType::kNone;
  } else if (table.types[*index] == DriveType::kNone) {
    table.types[*index] = DriveType::kFixed;
  }
  return true;
}

bool SetDrive(char letter, std::string_view posix_folder, DriveType type) {
  if (posix_folder.empty() != (type == DriveType::kNone)) return false;
  std::optional<int> index = DriveIndex(letter);
  // SetDriveFolder locks the mutex itself, so it must run before the lock below is taken; the
  // other way round the thread would deadlock. The type it sets is then overwritten.
  if (!index || !SetDriveFolder(letter, posix_folder)) return false;
  DriveTable& table = Drives();
  std::lock_guard lock(table.mutex);
  table.types[*index] = type;
  return true;
}

DriveType GetDriveType(char letter) {
  std::optional<int> index = DriveIndex(letter);
  if (!index) return DriveType::kNone;
  DriveTable& table = Drives();
  std::lock_guard lock(table.mutex);
  return table.types[*index];
}

std::optional<std::string> GetDriveFolder(char letter) {
  std::optional<int> index = DriveIndex(letter);
  if (!index) return std::nullopt;
  DriveTable& table = Drives();
  std::lock_guard lock(table.mutex);
  if (table.folders[*index].empty()) return std::nullopt;
  return table.folders[*index];
}

void ResetDriveFolders() {
  DriveTable& table = Drives();
  std::lock_guard lock(table.mutex);
  table.Reset();
}

FileResult<std::string> EngineToPosixPath(std::string_view engine_path) {
  FileResult<LexicalPath> path = SplitEnginePath(engine_path);
  if (!path) return path.error();
  return Join(*path, path->components.size());
}

FileResult<std::string> ResolveEnginePath(std::string_view engine_path) {
  FileResult<LexicalPath> path = SplitEnginePath(engine_path);
  if (!path) return path.error();
  const std::vector<std::string>& components = path->components;
  std::string whole = Join(*path, components.size());
  if (Exists(whole)) return whole;

  std::string resolved = path->root;
  // At each step resolved names the part settled so far. For "\srv\DATA\a.txt" with
  // "/srv/Data/A.txt" on disk it grows from "/" to "/srv", "/srv/Data" and "/srv/Data/A.txt". A
  // chosen entry is not reconsidered when a later component has no match in it.
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string exact = JoinComponent(resolved, components[i]);
    if (Exists(exact)) {
      resolved = std::move(exact);
      continue;
    }
    std::optional<std::string> variant = FindCaseVariant(resolved, components[i]);
    if (!variant) {
      for (std::size_t j = i; j < components.size(); ++j) {
        resolved = JoinComponent(resolved, components[j]);
      }
      break;
    }
    resolved = JoinComponent(resolved, *variant);
  }
  return resolved;
}

}  // namespace kve::platform
