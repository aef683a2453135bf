// EngineFolders: the folders in which the engine finds game files. The data folder (where the
// game is; also the process's current folder), the media folder (the game's folder on a disc or
// other removable medium; empty until found), the save folder, the search folders tried below a
// folder for plain files, and the names of the installer archive and launcher program.
//
// Scripts change the folders on the main thread while the background loader looks files up, so
// the state is guarded: every lookup works on a snapshot taken when it starts, and a change
// never shows half done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

// Paths are UTF-8 engine paths; folders end with "\".
struct EngineFolders {
  // The folder the game was started from (the data folder the installer source gave); scripts
  // cannot move it.
  std::string game_folder;
  std::string data_folder;
  std::string media_folder;  // empty when not found
  std::string save_folder;
  std::vector<std::string> search_folders;  // newest first
  bool search_enabled = false;
  std::string installer_archive = "installer.arc";
  std::string launcher = "launcher._vk";
  // What to tell the user when the media must be inserted.
  std::string media_caption;
  std::string media_text;
};

// Path buffers of the engine hold this many bytes with the closing NUL; longer paths are
// refused.
inline constexpr std::size_t kMaxPathBytes = 780;

// A copy of the current state.
EngineFolders GetEngineFolders();
// Back to the state at start (nothing set; search folders off).
void ResetEngineFolders();

// Null: the folder of the engine's program file. A missing closing "\" is added, a relative
// path is taken from the current folder. The media folder is cleared; the folder becomes the
// current folder and the save folder. A path that is too long or does not convert to UTF-8
// changes nothing.
void SetDataFolder(const char* path);
// Resets the data folder to the program's folder and the names to "installer.arc" and the
// launcher name; then, unless the source is ".", an existing folder becomes the data folder,
// and an existing file, or a path that does not exist, gives its folder (when it has one) as the
// data folder and its name as the installer archive's name. A relative source is taken from the
// current folder as it was before. The data folder then is the game folder.
void SetInstallerSource(const char* source, const char* launcher);
void GetInstallerFileNames(std::string* archive, std::string* launcher);
void SetInstallerFileNames(const char* archive, const char* launcher);
// which 0: the data folder; 1: the media folder when one is set. 1 when copied, 0 when not.
std::uint32_t GetDataFolder(std::string* out, std::uint32_t which);
std::string GetSaveFolder();
std::string GetGameFolder();
// The save folder; a missing closing "\" is added.
void SetSaveFolder(const char* path);
// The save folder joined with a file name; empty when no save folder is set.
std::string SaveFolderPath(std::string_view name);

void AddSearchFolder(const char* name);
void ClearSearchFolders();
void EnableSearchFolders(bool enabled);

// Sets the media folder and the prompt kept for it (the media search does this).
void SetMediaFolder(const std::string& folder, const std::string& caption, const std::string& text);

// The path without its last "\"-separated component and without that "\" ("a\b\c" -> "a\b",
// "a\b\" -> "a\b"); empty when the path has no "\".
std::string GetParentFolderPath(const char* path);

// Everything up to and including the last "\" or "/" (empty for a bare name).
std::string FolderPart(const std::string& path);

}  // namespace kve
