// The generated uninstall list "UnInst.uil": the installation's "uninst.lst" turned into rows
// that the uninstall-list engine runs, followed by the program's own fixed rows (shortcuts and
// registry keys). Paths in it are in engine form and UTF-8; lines end with CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kve {

inline constexpr char kGeneratedListName[] = "UnInst.uil";
inline constexpr char kInstalledListName[] = "uninst.lst";
// The longest line of "uninst.lst" that is read; a longer one is skipped whole.
inline constexpr std::size_t kInstalledListLineLimit = 1023;

// Where the rows point (engine form, without a closing separator).
struct UninstallRowPaths {
  std::string install_folder;
  std::optional<std::string> user_data_folder;  // documents\brand\product
  std::string installed_list;                   // the installation's "uninst.lst"
  std::string generated_list;                   // "UnInst.uil"
  std::string uninstaller;                      // the running program, deleted at its end
  std::string list_folder;                      // the private folder of the generated list
};

// Cuts the line at its first CR or LF.
void StripLineEnd(std::string& line);

// The user data folder of the installation: documents + brand + product; nullopt when the
// documents folder is unknown.
std::optional<std::string> UninstallUserDataFolder();
// The brand folder that holds the user data folder.
std::string BrandFolderOf(const std::string& user_data_folder);

// Appends "@DELFILE" and the rows for the entries of "uninst.lst" (its bytes) and for the
// installation's own files and folders to output. Entries "@" are user data (kept when
// keep_user_data unless also "!"), "$" folders (removed only when empty, after all files).
// Names that would leave their folder (absolute, a drive, an empty, "." or ".." component) are
// skipped. 0.
std::uint32_t WriteUninstallRows(bool keep_user_data, std::string_view installed_list,
                                 std::string& output, const UninstallRowPaths& paths);

// Reads the installation's "uninst.lst", writes the generated list into paths.list_folder with
// the fixed rows after it, and gives its path. 0 written, 0x80000000 failed (nothing written).
std::uint32_t CreateUninstallInfo(UninstallRowPaths& paths, bool keep_user_data,
                                  std::string& generated_path);

}  // namespace kve
