// The uninstall list "uninst.lst" in an installation folder: what the installation put there, for
// the uninstaller and the engine's own uninstall. UTF-8 text, one lower-case entry a line, each
// ended by LF, no entry twice, then one NUL byte. An entry is a path relative to the folder with
// an optional prefix: "@" user data, "$" a folder the installation made, "!" removed even when
// user data is kept. All file entries come before all folder entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

inline constexpr const char* kUninstallListName = "uninst.lst";
// A line of the list holds at most this many bytes; longer lines name a cut path and are skipped.
inline constexpr std::size_t kUninstallLineLimit = 779;

struct UninstallLines {
  std::vector<std::string> files;
  std::vector<std::string> folders;  // each with its "$"
};

// ASCII letters lowered; other bytes unchanged.
std::string LowerAscii(std::string_view text);

// Adds the lines of a text (separated by CR and LF; leading blanks and tabs dropped; empty and
// over-long lines skipped), re-encoded to UTF-8 and lowered: a "$" line to the folders, any other
// to the files, unless the list already holds it.
void MergeUninstallLines(UninstallLines& lines, std::string_view text);
// Adds an entry to the files unless they hold it already.
void AddUninstallFile(UninstallLines& lines, const std::string& entry);

// The file's bytes: file lines, then folder lines, each with LF, then a NUL.
std::string UninstallListText(const UninstallLines& lines);
// Replaces the file's contents with that text in one step; true when all of it was written.
bool WriteUninstallListFile(std::string_view engine_path, const UninstallLines& lines);
// The list file of a folder up to its first NUL; nullopt when it cannot be read.
std::optional<std::string> ReadUninstallListText(const std::string& folder);

// A save slot's file name from a script's format with the slot number as its one integer
// argument: at most one conversion of d, i, u, x, X or o with flags and a width, and "%%".
// nullopt for any other format.
std::optional<std::string> FormatSaveSlotFileName(std::string_view format, std::uint32_t number);

// The lines every installation writes first: the uninstaller, the list itself, "@" the error log,
// the system save file and each save slot, then "$" each folder. nullopt when the format is
// refused.
std::optional<std::string> GeneratedUninstallText(const std::string& uninstaller,
                                                  std::uint32_t save_slot_count,
                                                  const std::optional<std::string>& format,
                                                  const std::vector<std::string>* folder_names);

}  // namespace kve
