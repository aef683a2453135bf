/*
 * Keeps one process-wide EngineFolders record and hands out copies of it, so callers never hold a
 * reference into shared state. Each public function takes the lock itself or calls one that does.
 * Changes of the data folder all run through StoreDataFolder, which also moves the process's
 * current folder; since relative paths are resolved against that folder, the order of calls
 * matters. SetInstallerSource builds on this to set up folders and file names together.
 */
#include "foundation/files/engine_folders.h"

#include <mutex>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/text/text_search.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"

namespace kve {
namespace {

// Not recursive: a function that holds it must not call another that locks, such as
// StoreDataFolder or GetSaveFolder.
std::mutex folders_lock;
// Built on first use. The reference may be used only while folders_lock is held.
EngineFolders& Folders() {
  static EngineFolders folders;
  return folders;
}

std::string WithClosingSeparator(std::string folder) {
  // An empty folder stays empty; adding "\" would turn "not set" into the root.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
  return folder;
}

std::string ProgramFolder() {
  platform::FileResult<std::string> program = platform::GetExecutablePath();
  return program ? FolderPart(*program) : std::string();
}

// Takes folders_lock itself, so it must be called without it.
void StoreDataFolder(std::string folder) {
  if (!folder.empty() && !platform::IsAbsoluteEnginePath(folder)) {
    platform::FileResult<std::string> current = platform::GetCurrentFolder();
    if (current) folder = *current + folder;
  }
  folder = WithClosingSeparator(std::move(folder));
  // Checked before the current folder or the record changes, so a path that is too long leaves
  // both as they were.
  if (folder.size() >= kMaxPathBytes) return;
  (void)platform::SetCurrentFolder(folder);
  // One hold of the lock covers the three fields, so no snapshot pairs the new data folder with
  // the old media folder.
  std::lock_guard lock(folders_lock);
  EngineFolders& folders = Folders();
  folders.data_folder = folder;
  folders.save_folder = folder;
  folders.media_folder.clear();
}

std::optional<std::string> Utf8(const char* text) { return ComposeUtf8Path(text, false, nullptr); }

// The path taken from the current folder when relative.
std::string Absolute(std::string path) {
  // An empty path stays empty, so the caller can still recognise it as no source.
  if (path.empty() || platform::IsAbsoluteEnginePath(path)) return path;
  const platform::FileResult<std::string> current = platform::GetCurrentFolder();
  return current ? *current + path : path;
}

void SetInstallerSourceFolders(const char* source, const char* launcher) {
  std::optional<std::string> path = Utf8(source != nullptr ? source : "");
  // Before the data folder (the current folder) goes back to the program's.
  if (path && *path != ".") path = Absolute(std::move(*path));
  // This moves the current folder to the program's, which is why a relative source was made
  // absolute above.
  SetDataFolder(nullptr);
  // A null launcher keeps the name stored before.
  SetInstallerFileNames("installer.arc", launcher);
  if (!path || *path == "." || path->empty()) return;
  if (platform::FolderExists(*path)) {
    StoreDataFolder(*path);
    return;
  }
  // Reached for a file or a path that does not exist: "D:\setup\game.arc" makes "D:\setup\" the
  // data folder and "game.arc" the archive name. A missing path that ends in "\" has no name part,
  // so "installer.arc" stays.
  std::string folder = FolderPart(*path);
  std::string name = path->substr(folder.size());
  if (!folder.empty()) StoreDataFolder(folder);
  if (!name.empty()) SetInstallerFileNames(name.c_str(), launcher);
}

}  // namespace

EngineFolders GetEngineFolders() {
  std::lock_guard lock(folders_lock);
  return Folders();
}

void ResetEngineFolders() {
  std::lock_guard lock(folders_lock);
  Folders() = EngineFolders();
}

void SetDataFolder(const char* path) {
  if (path == nullptr) {
    StoreDataFolder(ProgramFolder());
    return;
  }
  std::optional<std::string> folder = Utf8(path);
  if (folder) StoreDataFolder(*folder);
}

void SetInstallerSource(const char* source, const char* launcher) {
  SetInstallerSourceFolders(source, launcher);
  // Locked only now, because the call above locks for itself. SetDataFolder alone does not touch
  // game_folder, so later moves of the data folder leave it in place.
  std::lock_guard lock(folders_lock);
  Folders().game_folder = Folders().data_folder;
}

void GetInstallerFileNames(std::string* archive, std::string* launcher) {
  std::lock_guard lock(folders_lock);
  if (archive != nullptr) *archive = Folders().installer_archive;
  if (launcher != nullptr) *launcher = Folders().launcher;
}

void SetInstallerFileNames(const char* archive, const char* launcher) {
  std::lock_guard lock(folders_lock);
  if (archive != nullptr) Folders().installer_archive = archive;
  if (launcher != nullptr) Folders().launcher = launcher;
}

std::uint32_t GetDataFolder(std::string* out, std::uint32_t which) {
  std::lock_guard lock(folders_lock);
  const EngineFolders& folders = Folders();
  if (which == 0) {
    *out = folders.data_folder;
    return 1;
  }
  // Without a media folder the result is 0 and *out keeps its old value.
  if (which == 1 && !folders.media_folder.empty()) {
    *out = folders.media_folder;
    return 1;
  }
  return 0;
}

std::string GetSaveFolder() {
  std::lock_guard lock(folders_lock);
  return Folders().save_folder;
}

std::string GetGameFolder() {
  std::lock_guard lock(folders_lock);
  return Folders().game_folder;
}

void SetSaveFolder(const char* path) {
  std::optional<std::string> folder = Utf8(path);
  // The extra 1 reserves room for a separator: 778 bytes pass and 779 are refused, even when the
  // path already ends in "\".
  if (!folder || folder->size() + 1 >= kMaxPathBytes) return;
  std::lock_guard lock(folders_lock);
  Folders().save_folder = WithClosingSeparator(*folder);
}

std::string SaveFolderPath(std::string_view name) {
  std::string path = GetSaveFolder();
  // Returning the bare name instead would make it a path relative to the current folder.
  if (path.empty()) return path;
  path += name;
  return path;
}

void AddSearchFolder(const char* name) {
  std::optional<std::string> folder = Utf8(name);
  if (!folder) return;
  std::lock_guard lock(folders_lock);
  std::vector<std::string>& list = Folders().search_folders;
  // Inserting at the front keeps the newest first; a name added twice is listed twice.
  list.insert(list.begin(), *folder);
}

void ClearSearchFolders() {
  std::lock_guard lock(folders_lock);
  Folders().search_folders.clear();
}

void EnableSearchFolders(bool enabled) {
  std::lock_guard lock(folders_lock);
  Folders().search_enabled = enabled;
}

void SetMediaFolder(const std::string& folder, const std::string& caption,
                    const std::string& text) {
  std::lock_guard lock(folders_lock);
  EngineFolders& folders = Folders();
  folders.media_folder = folder;
  folders.media_caption = caption;
  folders.media_text = text;
}

// Separators are found character by character, so the trail byte 0x5C of a Shift-JIS character
// is never taken for a backslash.
std::string GetParentFolderPath(const char* path) {
  if (path == nullptr) return std::string();
  // Only "\" counts here, unlike in FolderPart, so "a/b" gives an empty result.
  const char* last = FindLastCharCode(path, '\\');
  return last == nullptr ? std::string() : std::string(path, last);
}

std::string FolderPart(const std::string& path) {
  const char* text = path.c_str();
  const char* back = FindLastCharCode(text, '\\');
  const char* slash = FindLastCharCode(text, '/');
  // Picks whichever separator comes later: in "a\b/c" the slash is behind the backslash, so the
  // result is "a\b/".
  const char* last = slash != nullptr && (back == nullptr || slash > back) ? slash : back;
  return last == nullptr ? std::string() : std::string(text, last + 1);
}

}  // namespace kve
