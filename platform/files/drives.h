// The drives the engine sees: Linux has no drive letters, so the drive table of
// platform/files/path.h gives letters to the removable and optical media that are mounted, with
// their types, and tells whether a drive's media can be used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/path.h"

namespace kve::platform {

// Rebuilds the drive table from the system's mount table (/proc/self/mounts) and block devices
// (/sys/block): the table goes back to its start (Z: the root, fixed), then every mounted
// optical disc (kCdRom) and every mounted removable device or mount below /media, /run/media or
// /mnt (kRemovable) gets the next free letter from D: on, in mount-table order.
void RefreshDriveTable();
// The same from a mount table's text and a folder laid out as /sys/block, for tests.
void RefreshDriveTableFrom(std::string_view mounts, std::string_view sys_block_folder);

// The type of the drive that holds a Linux path, from the mount of the path or of its nearest
// existing ancestor: optical (kCdRom) and removable media by the drive table's rules, network
// file systems (nfs, cifs, smb3, sshfs, 9p ...) kNetwork, every other mount (tmpfs and overlay
// too) kFixed. kNone for a relative path.
DriveType GetPathDriveType(std::string_view posix_path);
// The same from a mount table's text and a folder laid out as /sys/block, for tests (the
// ancestors are still looked up on the disk).
DriveType GetPathDriveTypeFrom(std::string_view posix_path, std::string_view mounts,
                               std::string_view sys_block_folder);

// Whether the drive's media can be used: fixed, network and RAM drives whenever they are
// mapped; removable and optical drives when their folder exists and holds an entry (an empty
// mount point is a drive without media).
bool IsDriveMediaPresent(char letter);

// The label of the file system mounted at the drive's folder, as udev lists it under
// /dev/disk/by-label; nothing when the drive is unmapped or its file system has no label.
std::optional<std::string> GetDriveVolumeLabel(char letter);
// The same from a mount table's text and a folder laid out as /dev/disk/by-label, for tests.
std::optional<std::string> GetVolumeLabelFrom(std::string_view folder, std::string_view mounts,
                                              std::string_view by_label_folder);

// False when the block device under the drive's folder is suspended by runtime power
// management; true when it runs or its state is not known.
bool IsDriveDevicePowered(char letter);

}  // namespace kve::platform
