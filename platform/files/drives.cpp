/*
 * Answers questions about drives and paths from the mount table, sysfs and udev's label links.
 * ParseMounts turns the table's text into entries, which either receive drive letters or are
 * searched for the mount that holds a folder. MountType then judges an entry's kind, while its
 * device name leads to the label or the power state. Functions that take a letter depend on the
 * shared drive table, which a refresh rebuilds; those that take a path do not use it. The mount
 * table is read afresh on each query that needs it, so such answers can be newer than the letters.
 */
#include "platform/files/drives.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kve::platform {
namespace {

// The mount table escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string UnescapeMountField(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // At least three characters must remain after the backslash, and all three must be octal
    // digits. "\134" gives (1 << 6) | (3 << 3) | 4 = 92, the backslash itself.
    if (field[i] == '\\' && i + 3 < field.size() &&
        field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
      text.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// An absent file and an empty one look alike: both give an empty string, which callers treat as
// "not known".
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// The block device's name in /sys/block for a device node: "/dev/sdb1" -> "sdb",
// "/dev/nvme0n1p2" -> "nvme0n1", "/dev/sr0" -> "sr0".
std::string BlockDeviceName(std::string_view device, std::string_view sys_block_folder) {
  if (device.substr(0, 5) != "/dev/") return {};
  std::string name(device.substr(5));
  // Shortens the name until sysfs has a folder for it: "nvme0n1p2", then "nvme0n1p", then
  // "nvme0n1". A device without a match, or one outside /dev, gives an empty name.
  while (!name.empty()) {
    DIR* folder = opendir((std::string(sys_block_folder) + "/" + name).c_str());
    if (folder != nullptr) {
      closedir(folder);
      return name;
    }
    name.pop_back();
  }
  return {};
}

// Not usable with "/" as the folder, since the character after the prefix would have to be a
// second slash; HoldingMount treats the root on its own for that reason.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
  return path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

DriveType MountType(std::string_view device, std::string_view mount_point,
                    std::string_view file_system, std::string_view sys_block_folder) {
  // The file system settles optical media first, without a look at sysfs, so a disc image mounted
  // through a loop device counts as a disc too.
  if (file_system == "iso9660" || file_system == "udf") return DriveType::kCdRom;
  std::string block = BlockDeviceName(device, sys_block_folder);
  if (block.substr(0, 2) == "sr") return DriveType::kCdRom;
  if (!block.empty() &&
      ReadSmallFile(std::string(sys_block_folder) + "/" + block + "/removable") == "1") {
    return DriveType::kRemovable;
  }
  // Catches disks whose removable flag is not "1" but which are mounted where media usually go:
  // "/dev/sdc1" on "/mnt/data" is removable, "server:/data" on the same folder is not.
  if (device.substr(0, 5) == "/dev/" &&
      (StartsWithFolder(mount_point, "/media") || StartsWithFolder(mount_point, "/run/media") ||
       StartsWithFolder(mount_point, "/mnt"))) {
    return DriveType::kRemovable;
  }
  return DriveType::kNone;
}

// The first three fields of a mount-table line, with the octal escapes already resolved.
struct MountEntry {
  std::string device;
  std::string mount_point;
  std::string file_system;
};

// Keeps the order of the table, which both the handing out of letters and the tie rule in
// HoldingMount depend on. Lines with fewer than three fields are dropped.
std::vector<MountEntry> ParseMounts(std::string_view mounts) {
  std::vector<MountEntry> entries;
  std::istringstream lines{std::string(mounts)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    MountEntry entry;
    if (!(fields >> entry.device >> entry.mount_point >> entry.file_system)) continue;
    // The escapes keep blanks out of the raw fields, so they may be resolved only once the stream
    // has split the line.
    entry.device = UnescapeMountField(entry.device);
    entry.mount_point = UnescapeMountField(entry.mount_point);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// If the table cannot be read the text is empty: a refresh then adds no letters, and an absolute
// path counts as fixed.
std::string ReadMountTable() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mount that holds the folder (the longest mount point above it); null when none does.
const MountEntry* HoldingMount(std::string_view folder, const std::vector<MountEntry>& entries) {
  const MountEntry* holding = nullptr;
  std::size_t best = 0;
  for (const MountEntry& entry : entries) {
    std::string_view point = entry.mount_point;
    bool above = point == "/" || StartsWithFolder(folder, point);
    // With ">=" the later of two mounts on the same point wins, as it covers the earlier one. For
    // "/mnt/usb/a", the mount "/" (length 1) gives way to "/mnt/usb" (length 8).
    if (above && point.size() >= best) {
      best = point.size();
      // Points into the caller's vector, so the result is valid only as long as that vector lives
      // unchanged.
      holding = &entry;
    }
  }
  return holding;
}

// The device of the mount that holds the folder.
std::string MountDevice(std::string_view folder, std::string_view mounts) {
  const std::vector<MountEntry> entries = ParseMounts(mounts);
  const MountEntry* holding = HoldingMount(folder, entries);
  // Returns a copy of the name, because the entries end with this function. An empty string means
  // that no mount was found.
  return holding != nullptr ? holding->device : std::string();
}

bool IsNetworkFileSystem(std::string_view file_system) {
  constexpr std::string_view kNetwork[] = {"nfs",   "nfs4",       "cifs", "smb3", "smbfs",
                                           "sshfs", "fuse.sshfs", "9p",   "afs",  "ncpfs"};
  for (std::string_view name : kNetwork) {
    if (file_system == name) return true;
  }
  return false;
}

// The path itself when it exists, else its nearest existing ancestor ("/" at the end).
std::string NearestExistingFolder(std::string_view posix_path) {
  std::string path(posix_path);
  // Cuts one component at a time: if only "/media/usb" exists, "/media/usb/new/x" becomes
  // "/media/usb/new" and then "/media/usb". The loop stops at length 1, so the root is never
  // tested. A path that access cannot reach for lack of permission counts as absent as well.
  while (path.size() > 1 && access(path.c_str(), F_OK) != 0) {
    const std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos || slash == 0 ? 1 : slash);
  }
  return path.empty() || path[0] != '/' ? "/" : path;
}

// udev escapes unsafe characters in label links as \xHH.
std::string UnescapeLabel(std::string_view name) {
  std::string label;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits are checked here, so std::stoi below cannot throw. "My\x20Disk" becomes "My
    // Disk".
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      label.push_back(
          static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
    } else {
      label.push_back(name[i]);
    }
  }
  return label;
}

// Reduces a device path and a relative link target to the same form: "/dev/sdb1" and "../../sdb1"
// both give "sdb1".
std::string FileNameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void RefreshDriveTableFrom(std::string_view mounts, std::string_view sys_block_folder) {
  ResetDriveFolders();
  char next = 'D';
  for (const MountEntry& entry : ParseMounts(mounts)) {
    // Letters run from D to Y; Z stays with the root. Mounts beyond the 22nd accepted one get
    // none.
    if (next >= 'Z') break;
    DriveType type =
        MountType(entry.device, entry.mount_point, entry.file_system, sys_block_folder);
    if (type == DriveType::kNone || entry.mount_point.empty() || entry.mount_point[0] != '/') {
      continue;
    }
    // A mount that SetDrive refuses uses up no letter; the next one tries the same letter.
    if (SetDrive(next, entry.mount_point, type)) ++next;
  }
}

DriveType GetPathDriveTypeFrom(std::string_view posix_path, std::string_view mounts,
                               std::string_view sys_block_folder) {
  if (posix_path.empty() || posix_path[0] != '/') return DriveType::kNone;
  const std::vector<MountEntry> entries = ParseMounts(mounts);
  // Looking up the nearest existing ancestor lets a path that is still to be created get the type
  // of the place where it would go.
  const MountEntry* holding = HoldingMount(NearestExistingFolder(posix_path), entries);
  if (holding == nullptr) return DriveType::kFixed;
  // Network mounts must be picked out before MountType, which has no answer of its own for them
  // and would leave them to end up as fixed.
  if (IsNetworkFileSystem(holding->file_system)) return DriveType::kNetwork;
  const DriveType type =
      MountType(holding->device, holding->mount_point, holding->file_system, sys_block_folder);
  return type == DriveType::kNone ? DriveType::kFixed : type;
}

DriveType GetPathDriveType(std::string_view posix_path) {
  return GetPathDriveTypeFrom(posix_path, ReadMountTable(), "/sys/block");
}

void RefreshDriveTable() { RefreshDriveTableFrom(ReadMountTable(), "/sys/block"); }

std::optional<std::string> GetVolumeLabelFrom(std::string_view folder, std::string_view mounts,
                                              std::string_view by_label_folder) {
  std::string device = MountDevice(folder, mounts);
  // File systems without a device node, such as tmpfs or network shares, have no link to compare
  // with.
  if (device.substr(0, 5) != "/dev/") return std::nullopt;
  std::string device_name = FileNameOf(device);
  DIR* labels = opendir(std::string(by_label_folder).c_str());
  if (labels == nullptr) return std::nullopt;
  std::optional<std::string> label;
  while (dirent* entry = readdir(labels)) {
    std::string link = std::string(by_label_folder) + "/" + entry->d_name;
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // Entries that are not links, "." and ".." among them, make readlink fail and are skipped.
    if (length <= 0) continue;
    // readlink adds no terminator, which is why one byte of the buffer was held back for it.
    target[length] = '\0';
    if (FileNameOf(target) == device_name) {
      label = UnescapeLabel(entry->d_name);
      // Leaves the loop instead of returning, so that closedir below runs on this path too.
      break;
    }
  }
  closedir(labels);
  return label;
}

std::optional<std::string> GetDriveVolumeLabel(char letter) {
  std::optional<std::string> folder = GetDriveFolder(letter);
  if (!folder) return std::nullopt;
  return GetVolumeLabelFrom(*folder, ReadMountTable(), "/dev/disk/by-label");
}

bool IsDriveDevicePowered(char letter) {
  std::optional<std::string> folder = GetDriveFolder(letter);
  if (!folder) return true;
  std::string block = BlockDeviceName(MountDevice(*folder, ReadMountTable()), "/sys/block");
  if (block.empty()) return true;
  // Only the exact word "suspended" counts as unpowered. A device without this file reads as empty
  // and so counts as powered.
  return ReadSmallFile("/sys/block/" + block + "/device/power/runtime_status") != "suspended";
}

bool IsDriveMediaPresent(char letter) {
  DriveType type = GetDriveType(letter);
  if (type == DriveType::kNone) return false;
  // The folder is examined only for removable and optical drives; an empty fixed or network folder
  // is still a usable drive.
  if (type != DriveType::kRemovable && type != DriveType::kCdRom) return true;
  std::optional<std::string> folder = GetDriveFolder(letter);
  if (!folder) return false;
  DIR* handle = opendir(folder->c_str());
  if (handle == nullptr) return false;
  bool any = false;
  while (dirent* entry = readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      any = true;
      break;
    }
  }
  closedir(handle);
  return any;
}

}  // namespace kve::platform
