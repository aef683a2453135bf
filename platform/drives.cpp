/*
 * Turns mount-table text into drive letters and checks whether a letter's folder holds anything. A
 * refresh clears the drive table, reads the mounts line by line, has MountType judge each one and
 * gives the accepted ones a letter. The media check later looks the letter up in that same table.
 * The table is a snapshot, so a mount made after a refresh gets no letter here until the next one.
 */
#include "platform/drives.h"

#include <dirent.h>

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
    // A backslash counts as an escape only with three octal digits after it; otherwise it is
    // copied as it stands. For "\040" the sum is (0 << 6) | (4 << 3) | 0 = 32, a blank.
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

// Gives the first line without its newline, so a flag file compares equal to a bare "1". A file
// that cannot be opened gives an empty string.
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
  while (!name.empty()) {
    // Partitions have no folder of their own at this level, so characters are cut from the end
    // until a folder matches: "sdb1" fails, "sdb" is found.
    DIR* folder = opendir((std::string(sys_block_folder) + "/" + name).c_str());
    if (folder != nullptr) {
      closedir(folder);
      return name;
    }
    name.pop_back();
  }
  return {};
}

// The character after the prefix must be a slash or the end: "/mnt/usb" lies in "/mnt", "/mntx"
// does not.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
  return path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

DriveType MountType(std::string_view device, std::string_view mount_point,
                    std::string_view file_system, std::string_view sys_block_folder) {
  if (file_system == "iso9660" || file_system == "udf") return DriveType::kCdRom;
  std::string block = BlockDeviceName(device, sys_block_folder);
  if (block.substr(0, 2) == "sr") return DriveType::kCdRom;
  if (!block.empty() &&
      ReadSmallFile(std::string(sys_block_folder) + "/" + block + "/removable") == "1") {
    return DriveType::kRemovable;
  }
  // The "/dev/" test keeps shares and virtual file systems mounted below these folders from
  // counting as removable.
  if (device.substr(0, 5) == "/dev/" &&
      (StartsWithFolder(mount_point, "/media") || StartsWithFolder(mount_point, "/run/media") ||
       StartsWithFolder(mount_point, "/mnt"))) {
    return DriveType::kRemovable;
  }
  return DriveType::kNone;
}

}  // namespace

void RefreshDriveTableFrom(std::string_view mounts, std::string_view sys_block_folder) {
  ResetDriveFolders();
  char next = 'D';
  std::istringstream lines{std::string(mounts)};
  std::string line;
  while (next < 'Z' && std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount_point, file_system;
    if (!(fields >> device >> mount_point >> file_system)) continue;
    // Unescaping must follow the split into fields, or a blank inside a mount point would cut it
    // in two.
    device = UnescapeMountField(device);
    mount_point = UnescapeMountField(mount_point);
    DriveType type = MountType(device, mount_point, file_system, sys_block_folder);
    if (type == DriveType::kNone || mount_point.empty() || mount_point[0] != '/') continue;
    // The letter moves on only when SetDrive succeeds, so a refused mount leaves no gap.
    if (SetDrive(next, mount_point, type)) ++next;
  }
}

void RefreshDriveTable() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  RefreshDriveTableFrom(text.str(), "/sys/block");
}

bool IsDriveMediaPresent(char letter) {
  DriveType type = GetDriveType(letter);
  if (type == DriveType::kNone) return false;
  if (type != DriveType::kRemovable && type != DriveType::kCdRom) return true;
  std::optional<std::string> folder = GetDriveFolder(letter);
  if (!folder) return false;
  DIR* handle = opendir(folder->c_str());
  if (handle == nullptr) return false;
  bool any = false;
  while (dirent* entry = readdir(handle)) {
    std::string_view name = entry->d_name;
    // Even an empty folder lists "." and "..", so one other name is enough to prove content.
    if (name != "." && name != "..") {
      any = true;
      break;
    }
  }
  closedir(handle);
  return any;
}

}  // namespace kve::platform
