// The drives the engine sees: Linux has no drive letters, so the drive table of platform/path.h
// gives letters to the removable and optical media that are mounted, with their types, and
// tells whether a drive's media can be used.
#pragma once

#include <string_view>

#include "platform/path.h"

namespace kve::platform {

// Rebuilds the drive table from the system's mount table (/proc/self/mounts) and block devices
// (/sys/block): the table goes back to its start (Z: the root, fixed), then every mounted
// optical disc (kCdRom) and every mounted removable device or mount below /media, /run/media or
// /mnt (kRemovable) gets the next free letter from D: on, in mount-table order.
void RefreshDriveTable();
// The same from a mount table's text and a folder laid out as /sys/block, for tests.
void RefreshDriveTableFrom(std::string_view mounts, std::string_view sys_block_folder);

// Whether the drive's media can be used: fixed, network and RAM drives whenever they are
// mapped; removable and optical drives when their folder exists and holds an entry (an empty
// mount point is a drive without media).
bool IsDriveMediaPresent(char letter);

}  // namespace kve::platform
