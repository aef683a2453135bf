// The installer's path rules: install folders, fixed drives judged by the mount that holds a
// path, names that must stay inside the installation folder, the media drives and the discs.
#include "installer/install_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/files/engine_folders.h"
#include "platform/files/drives.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// Puts tables of paths, names and part numbers through the installer's path functions and compares
// each answer with the table. The two drive tests replace the drive query or the table refresh
// with a hook that reads made-up mount text and a temporary folder of removable flags, so the
// machine's own drives play no part. Both hooks hold references to locals of their test, so each
// test takes its hook out again before it returns.
TEST(InstallPathsTest, ValidInstallPaths) {
  struct Case {
    const char* path;
    std::uint32_t valid;
  } cases[] = {
      {"C:\\Games\\Quest", 1},
      {"z:\\", 1},
      {"\\home\\player\\Game", 1},
      {"\\", 1},
      {"C:", 0},
      {"C:Games", 0},
      {"1:\\Games", 0},
      {"C:\\a\\\\b", 0},
      {"C:\\a:b", 0},
      {"\\\\server\\share", 0},
      {"\\home\\a:b", 0},
      {"Games\\Quest", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsValidInstallPath(c.path), c.valid);
  }
}

TEST(InstallPathsTest, FixedDrivesFollowTheMountThatHoldsThePath) {
  testing::TempFolder sys_block;
  // A partition is judged by the flag of its whole disk: /dev/sdb1 finds sdb/removable and is
  // refused, /dev/sda1 finds 0 and passes. /dev/sr0 has no flag here, so its refusal must come
  // from something else in its mount line.
  sys_block.Write("sdb/removable", "1\n");
  sys_block.Write("sda/removable", "0\n");
  // Mount points are real folders, so that a path below them finds them as its nearest
  // existing ancestor.
  testing::TempFolder root;
  const std::string r = root.path().string();
  for (const char* folder : {"ram", "over", "disc", "stick", "nfs", "smb", "ssh", "9p"}) {
    std::filesystem::create_directories(root.path() / folder);
  }
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "tmpfs " +
      r +
      "/ram tmpfs rw 0 0\n"
      "overlay " +
      r +
      "/over overlay rw 0 0\n"
      "/dev/sr0 " +
      r +
      "/disc iso9660 ro 0 0\n"
      "/dev/sdb1 " +
      r +
      "/stick vfat rw 0 0\n"
      "server:/export " +
      r +
      "/nfs nfs4 rw 0 0\n"
      "//server/share " +
      r +
      "/smb cifs rw 0 0\n"
      "host:/x " +
      r +
      "/ssh fuse.sshfs rw 0 0\n"
      "share " +
      r + "/9p 9p rw 0 0\n";
  SetPathDriveTypeQuery([&](std::string_view path) {
    return platform::GetPathDriveTypeFrom(path, mounts, sys_block.path().string());
  });
  const std::string e = platform::PosixToEnginePath(r);
  // No folder below ram exists in the \ram\not\made\yet case, so the search climbs to ram and its
  // tmpfs line, which counts as fixed. The Z: case shows that z: stands for the root folder and
  // gives the same answer as the path without a drive.
  struct Case {
    std::string path;
    std::uint32_t fixed;
  } cases[] = {
      {e + "\\Games", 1},        {e + "\\ram\\not\\made\\yet", 1}, {e + "\\over\\games", 1},
      {e + "\\disc\\Game", 0},   {e + "\\stick\\Game", 0},         {e + "\\nfs\\Game", 0},
      {e + "\\smb\\Game", 0},    {e + "\\ssh\\Game", 0},           {e + "\\9p\\Game", 0},
      {"Q:\\Game", 0},  // an unmapped drive
      {"Z:" + e + "\\Games", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsOnFixedDrive(c.path), c.fixed);
  }
  SetPathDriveTypeQuery({});
}

TEST(InstallPathsTest, NamesStayInsideTheTarget) {
  // The base is 17 bytes long, so a name of 761 gives 17 + 1 + 761 = 779 and still fits.
  const std::string base = "\\home\\player\\Game";
  // Both slashes separate components, and a dot component is refused even where the path would end
  // up inside. The last name is built with its length, because the literal alone would stop at the
  // zero byte and become the plain name a.
  struct Case {
    std::string name;
    bool confined;
  } cases[] = {
      {"data1.arc", true},
      {"sub\\deeper\\data.arc", true},
      {"sub/data.arc", true},
      {"..\\outside.arc", false},
      {"sub\\..\\..\\outside.arc", false},
      {".\\data.arc", false},
      {"sub\\\\data.arc", false},
      {"sub\\", false},
      {"\\etc\\passwd", false},
      {"/etc/passwd", false},
      {"c:data.arc", false},
      {"C:\\data.arc", false},
      {"", false},
      {std::string(761, 'a'), true},
      {std::string(762, 'a'), false},  // base + "\" + name reaches 780 bytes
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(IsConfinedName(base, c.name), c.confined);
  }
}

TEST(InstallPathsTest, DiscOfEachPart) {
  // Parts 0 and 1 lie on disc 0, disc 1 holds none and is skipped, and parts 2 to 4 lie on disc 2.
  // Part 5 is past the total of 5, so it has no disc.
  const std::vector<std::uint32_t> counts{2, 0, 3};
  const int expected[] = {0, 0, 2, 2, 2, -1, -1};
  for (std::size_t part = 0; part < std::size(expected); ++part) {
    EXPECT_EQ(GetDiscIndexForPart(counts, part), expected[part]) << part;
  }
  EXPECT_EQ(GetDiscIndexForPart({}, 0), -1);
}

TEST(InstallPathsTest, MediaDrivesStartWithTheDriveOfTheDataFolder) {
  testing::TempFolder disc;
  testing::TempFolder sys_block;
  sys_block.Write("sr0/removable", "1\n");
  sys_block.Write("sdc/removable", "1\n");
  std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + disc.path().string() + " iso9660 ro 0 0\n";
  SetDriveTableRefresh([&] { platform::RefreshDriveTableFrom(mounts, sys_block.path().string()); });
  // The data folder's own drive comes first and is not removed from the media drives that follow,
  // hence d: twice in the first case.
  struct Case {
    std::string data_folder;
    std::vector<std::string> drives;
    std::string relative;
  } cases[] = {
      {platform::PosixToEngineFolder((disc.path() / "game").string()), {"d:", "d:"}, "game"},
      {"\\opt\\Games\\Quest\\", {"z:", "d:"}, "opt\\Games\\Quest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_folder);
    SetDataFolder(c.data_folder.c_str());
    RefreshMediaDriveTable();
    EXPECT_EQ(ListMediaDrives(), c.drives);
    EXPECT_EQ(GetDataFolderRoot().relative, c.relative);
  }
  // A disc mounted later is listed once the table is read anew.
  mounts += "/dev/sdc1 /media/stick vfat rw 0 0\n";
  // The hook sees the longer text, but the list stays as it was until the table is refreshed.
  EXPECT_EQ(ListMediaDrives(), (std::vector<std::string>{"z:", "d:"}));
  RefreshMediaDriveTable();
  EXPECT_EQ(ListMediaDrives(), (std::vector<std::string>{"z:", "d:", "e:"}));
  SetDriveTableRefresh({});
  platform::ResetDriveFolders();
  ResetEngineFolders();
}

}  // namespace
}  // namespace kve
