// Drives, media and special folders as the engine's scripts and installer see them: drive
// readiness and types through the platform's drive table, the search for the game's media, free
// space, and the user's special folders.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kve {

// 1 when the drive of the path can be used: a drive-letter path on a fixed drive, or on a
// removable or optical drive with media present; a network path ("\\" at the start); a path
// that starts with a single "\" (on Linux the root's file system, which is always there). A
// leading double quote is skipped. Relative paths and unmapped drives give 0.
std::uint32_t IsDriveReady(const char* path);
std::uint32_t IsDriveReadyW(const char16_t* path);

// The type of each drive A to Z (0 none, 1 fixed, 2 removable, 3 network, 4 CD-ROM, 5 RAM
// disk); returns the number of drives.
std::uint32_t GetDriveTypes(std::array<std::uint32_t, 26>* types);

// Searches every ready removable and optical drive for the marker (a path relative to the
// drive's top folder) in rounds of ten tries 100 ms apart, handling window messages between
// tries (a quit message ends the search). Found: the media folder becomes the drive's top
// folder + the marker's folder part, the caption and text are kept for later prompts, 1.
// After a round without success: 0 without the prompt flag; with it, the caption and text are
// shown (OK/Cancel) and Cancel followed by Yes to quitting gives 0. Off the main thread the
// search ends after one round.
std::uint32_t FindMediaFolder(const char* marker, const char* caption, const char* text,
                              bool prompt);

// Free bytes available to the caller on the path's file system / 1,048,576; 1/0.
std::uint32_t GetFreeDiskSpaceMiB(std::uint32_t* out, const char* path);

// The label of the path's drive (a drive letter, or "\" for the root's drive Z:); 1/0.
std::uint32_t GetVolumeLabel(std::string* out, const char* path);
// Whether the device that holds the path's drive is powered (1) or suspended (0); the function
// answers 1 when it could tell, 0 when the path names no mapped drive.
std::uint32_t GetDevicePowerStateOf(std::uint32_t* powered, const char* path);

// kind 0 the engine's stand-in for the Windows folder, 1 desktop, 2 programs menu, 3 documents,
// 4 and 5 program files; UTF-8, 1/0. Any other kind gives 0.
std::uint32_t GetSpecialFolderPathForUser(std::string* out, std::uint32_t kind);
inline constexpr std::uint32_t kLastSpecialFolderKind = 5;
// The program files folder as UTF-8; 1/0.
std::uint32_t GetProgramFilesDir(std::string* out);

}  // namespace kve
