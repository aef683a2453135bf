/*
 * Checks how drive letters map to folders and types, first from a mount table and then by direct
 * assignment. Both ways change one shared drive table, so the fixture resets it after each test to
 * keep letters from leaking into the next. Volume labels are looked up apart from that table, from
 * mount text and a folder of links. All of these sources are passed in, so no real drive is
 * needed.
 */
#include "platform/files/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetDriveFolders(); }
  // Holds one folder per block device, whose "removable" file says 1 or 0.
  kve::testing::TempFolder sys_block;
};

TEST_F(DrivesTest, MountTableGivesLettersToRemovableAndOpticalMedia) {
  sys_block.Write("sda/removable", "0\n");
  sys_block.Write("sdb/removable", "1\n");
  sys_block.Write("sr0/removable", "1\n");
  sys_block.Write("nvme0n1/removable", "0\n");
  // Letters start at D and here follow the table: sr0, sdb1, sda2. The partition at /mnt/backup
  // gets one although its disk says 0, while /home on the same disk gets none. The octal escape
  // \040 is a blank in the folder's name. The tmpfs line and the malformed last line take no
  // letter, and the root becomes Z.
  const char* mounts =
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/nvme0n1p2 / ext4 rw 0 0\n"
      "/dev/sda1 /home ext4 rw 0 0\n"
      "/dev/sr0 /media/player/GAME_DISC iso9660 ro 0 0\n"
      "/dev/sdb1 /media/player/USB\\040STICK vfat rw 0 0\n"
      "/dev/sda2 /mnt/backup ext4 rw 0 0\n"
      "tmpfs /media/ram tmpfs rw 0 0\n"
      "garbage\n";
  RefreshDriveTableFrom(mounts, sys_block.path().string());
  struct Case {
    char letter;
    DriveType type;
    const char* folder;
  } cases[] = {
      {'D', DriveType::kCdRom, "/media/player/GAME_DISC"},
      {'E', DriveType::kRemovable, "/media/player/USB STICK"},
      {'F', DriveType::kRemovable, "/mnt/backup"},
      {'G', DriveType::kNone, nullptr},
      {'Z', DriveType::kFixed, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(GetDriveType(c.letter), c.type);
    std::optional<std::string> folder = GetDriveFolder(c.letter);
    if (c.folder == nullptr) {
      EXPECT_FALSE(folder);
    } else {
      EXPECT_EQ(folder.value_or(""), c.folder);
    }
  }
}

TEST_F(DrivesTest, RemovableMediaIsPresentWhenItsFolderHoldsSomething) {
  kve::testing::TempFolder disc;
  ASSERT_TRUE(SetDrive('R', disc.path().string(), DriveType::kCdRom));
  // An empty folder counts as a drive without a disc.
  EXPECT_FALSE(IsDriveMediaPresent('R'));
  disc.Write("setup.exe", "");
  EXPECT_TRUE(IsDriveMediaPresent('R'));
  ASSERT_TRUE(SetDrive('R', "/no/such/mount", DriveType::kRemovable));
  EXPECT_FALSE(IsDriveMediaPresent('R'));
  ASSERT_TRUE(SetDrive('R', "/no/such/mount", DriveType::kFixed));
  // A fixed drive counts as present even when its folder does not exist.
  EXPECT_TRUE(IsDriveMediaPresent('R'));
  EXPECT_FALSE(IsDriveMediaPresent('Q'));

  // Type and folder must agree on whether the drive is mapped.
  EXPECT_FALSE(SetDrive('R', "", DriveType::kFixed));
  EXPECT_FALSE(SetDrive('R', "/x", DriveType::kNone));
  // An empty folder unmaps the letter, and a folder set without a type makes it a fixed drive.
  EXPECT_TRUE(SetDriveFolder('R', ""));
  EXPECT_EQ(GetDriveType('R'), DriveType::kNone);
  EXPECT_TRUE(SetDriveFolder('R', "/tmp"));
  EXPECT_EQ(GetDriveType('R'), DriveType::kFixed);
}

TEST_F(DrivesTest, VolumeLabelComesFromTheLabelLinkOfTheMountedDevice) {
  kve::testing::TempFolder by_label;
  // The link's name is the label, with \x20 for a blank, and the last part of its target names the
  // device.
  std::filesystem::create_symlink("../../sr0", by_label.path() / "GAME\\x20DISC");
  std::filesystem::create_symlink("../../sdb1", by_label.path() / "STICK");
  const char* mounts =
      "/dev/nvme0n1p2 / ext4 rw 0 0\n"
      "/dev/sr0 /media/player/GAME_DISC iso9660 ro 0 0\n"
      "/dev/sdb1 /media/player/stick vfat rw 0 0\n";
  std::string labels = by_label.path().string();
  EXPECT_EQ(GetVolumeLabelFrom("/media/player/GAME_DISC", mounts, labels).value_or("-"),
            "GAME DISC");
  // A folder below a mount point belongs to that mount: stick/sub leads to sdb1 and so to STICK.
  EXPECT_EQ(GetVolumeLabelFrom("/media/player/stick/sub", mounts, labels).value_or("-"), "STICK");
  EXPECT_FALSE(GetVolumeLabelFrom("/home", mounts, labels));  // the root has no label link
}

}  // namespace
}  // namespace kve::platform
