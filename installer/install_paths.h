// The installer's path rules: which folders may be installed into, which part and folder names
// stay inside the installation folder, the drives searched for the installation media and the
// disc that holds each part.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/path.h"

namespace kve {

// A path buffer of the installer holds this many bytes with its closing NUL.
inline constexpr std::size_t kInstallPathSize = 780;

// After lower-casing: a letter, ":" and "\" (or a single "\", a path from the root), then no two
// "\" in a row and no further ":".
std::uint32_t IsValidInstallPath(std::string_view path);
// Whether the engine path lies on a fixed drive (judged by the mount that holds it).
std::uint32_t IsOnFixedDrive(std::string_view path);
// Tests: how the drive type of a Linux path is found (empty: the system's mount table).
void SetPathDriveTypeQuery(std::function<platform::DriveType(std::string_view posix_path)> query);

// Whether a part or folder name, relative to the installation folder, stays below it: not
// absolute, no drive or ":", no empty, "." or ".." component, and base + "\" + name below 780
// bytes.
bool IsConfinedName(std::string_view base, std::string_view name);
// The folder part of a relative name ("a\b\c.arc" -> "a\b") and its last component.
std::string NameFolder(std::string_view name);
std::string NameLeaf(std::string_view name);

// The drive or server of the data folder as the media search names it ("z:", "\\server"), and
// the data folder below it without its closing "\".
struct DataFolderRoot {
  std::string drive;
  std::string relative;
};
DataFolderRoot GetDataFolderRoot();

// Entry 0 the drive of the data folder, then every optical and removable drive in letter order,
// from the drive table as it stands.
std::vector<std::string> ListMediaDrives();
// The Linux folders of the drives a disc goes into: every optical and removable drive of the
// drive table as it stands.
std::vector<std::string> ListDiscDriveFolders();
// Reads the drive table anew (from the system, or as a test's hook says).
void RefreshMediaDriveTable();
// Tests: how the drive table is refreshed (empty: from the system).
void SetDriveTableRefresh(std::function<void()> refresh);

// The disc that holds the part (the first whose running count of parts passes it); -1 when the
// counts do not reach the part.
int GetDiscIndexForPart(const std::vector<std::uint32_t>& disc_part_counts, std::size_t part);

}  // namespace kve
