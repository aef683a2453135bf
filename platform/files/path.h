// Engine paths and their translation at the operating-system boundary.
//
// The engine holds paths in the Windows form: "\" separators, folders ending with "\", absolute
// when they start with "\" or contain ":". A Linux path enters that form with "/" turned into "\"
// ("/home/Alice/Game" is "\home\Alice\Game"). Going back, "\" and "/" both separate components;
// "X:" at the start names a drive, which the drive table below maps to a Linux folder; a path
// starting with a separator is taken from the Linux root; a relative path is taken from the
// process's current folder. "." and ".." are applied to the text (".." never climbs above the
// root of the path or of its drive), as Windows does. Paths are UTF-8 both ways.
//
// Game data is often named with other letter case than the files on disk, which Windows does not
// notice. ResolveEnginePath therefore looks each component up again, ignoring ASCII letter case,
// when the exact name does not exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_error.h"

namespace kve::platform {

// "/" turned into "\"; nothing else changes.
std::string PosixToEnginePath(std::string_view posix_path);
// As PosixToEnginePath, with a closing "\" added unless there is one. Empty stays empty.
std::string PosixToEngineFolder(std::string_view posix_path);
// True when the path starts with "\" or "/", or contains ":".
bool IsAbsoluteEnginePath(std::string_view engine_path);

// The drive table: each of the letters A to Z (either case) is unmapped or maps to a Linux
// folder. Only Z: (the Linux root) is mapped at start. Thread safe. Paths on an unmapped drive
// fail with kNotFound.
// Maps a letter to an absolute Linux folder, or unmaps it when the folder is empty. Returns
// false, changing nothing, for a character that is no letter or a folder that is not absolute.
bool SetDriveFolder(char letter, std::string_view posix_folder);
std::optional<std::string> GetDriveFolder(char letter);  // nullopt when unmapped or no letter
void ResetDriveFolders();                                // back to the table at start

// Each mapped drive also has a type, which decides whether it is checked for media before use.
// SetDriveFolder gives a newly mapped drive the type kFixed and an unmapped one kNone.
enum class DriveType {
  kNone = 0,
  kFixed = 1,
  kRemovable = 2,
  kNetwork = 3,
  kCdRom = 4,
  kRamDisk = 5,
};
// Maps a letter to a folder with a type (an empty folder with kNone unmaps it); false, changing
// nothing, for what SetDriveFolder refuses or a folder and type that disagree on being mapped.
bool SetDrive(char letter, std::string_view posix_folder, DriveType type);
DriveType GetDriveType(char letter);  // kNone when unmapped or no letter

// The absolute Linux path an engine path names, from the text alone (the disk is not consulted
// apart from reading the current folder). A ":" other than the drive's is an ordinary character,
// as Linux folder names may hold one. Fails with kNotFound for an empty path, a drive that is
// unmapped or no letter, or a NUL byte; kOther when the current folder cannot be read.
FileResult<std::string> EngineToPosixPath(std::string_view engine_path);

// EngineToPosixPath, then each component that does not exist under its exact name is replaced by
// an entry of its folder that equals it when ASCII letters are folded (other bytes compare
// exactly). The exact name always wins; among several case variants the first in byte order
// wins ("DATA" before "Data" before "data"). From the first component that has no match on, the
// rest is kept as written, so the result also names files about to be created. The result may
// still not exist. For the platform layer's own modules; engine code hands engine paths to the
// file functions instead.
FileResult<std::string> ResolveEnginePath(std::string_view engine_path);

}  // namespace kve::platform
