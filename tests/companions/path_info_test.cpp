/*
 * Checks how CPathInfo splits a backslash path and refuses one that is too long, then how the
 * deletion functions treat real files in a temporary folder. The path tests feed the wide results
 * back through the wide SetPath, so both forms must agree. The deletion test depends on order:
 * DeleteOnReboot records a file, and the file stays on disk until RunRecordedDeletions is called.
 */
#include "companions/uninstaller/path_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "companions/uninstaller/delete_file_or_folder.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

TEST(PathInfoTest, APathIsTakenApartAtItsLastBackslash) {
  struct Case {
    std::string path;
    std::string directory;
    // A byte offset, not a character count: "\home\" takes 6 bytes and three kana take 9, so the
    // separator before "u" is at 15. Index 0 is ambiguous, as it stands both for no backslash and
    // for one at the start.
    std::string file_name;
    std::size_t separator;
  };
  const Case cases[] = {
      {"\\home\\user\\game\\uninstaller", "\\home\\user\\game", "uninstaller", 15},
      {"uninstaller", "", "uninstaller", 0},
      {"\\uninstaller", "", "uninstaller", 0},
      {"\\home\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\u",
       "\\home\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", "u", 15},
  };
  for (const Case& c : cases) {
    CPathInfo info;
    ASSERT_TRUE(info.SetPath(std::string_view(c.path))) << c.path;
    EXPECT_EQ(info.GetFullPath(), c.path);
    EXPECT_EQ(info.GetDirectory(), c.directory);
    EXPECT_EQ(info.GetFileName(), c.file_name);
    EXPECT_EQ(info.GetSeparatorIndex(), c.separator);
    // The wide forms hold the same path.
    CPathInfo wide;
    ASSERT_TRUE(wide.SetPath(std::u16string_view(info.GetWideFullPath())));
    EXPECT_EQ(wide.GetFullPath(), c.path);
    if (c.directory.empty()) {
      EXPECT_TRUE(info.GetWideDirectory().empty());
      continue;
    }
    CPathInfo directory;
    ASSERT_TRUE(directory.SetPath(std::u16string_view(info.GetWideDirectory())));
    EXPECT_EQ(directory.GetFullPath(), c.directory);
  }
}

// 779 bytes fit; 780 are refused whole and the path held before stays.
TEST(PathInfoTest, APathOfTheBufferSizeIsRefusedNeverCut) {
  CPathInfo info;
  // One backslash and 778 letters give 779 bytes, so the capacity is 780 and a path must stay
  // below it.
  const std::string fits = "\\" + std::string(kPathInfoCapacity - 2, 'a');
  ASSERT_EQ(fits.size(), 779u);
  ASSERT_TRUE(info.SetPath(std::string_view(fits)));
  const std::string too_long = fits + "b";
  EXPECT_FALSE(info.SetPath(std::string_view(too_long)));
  EXPECT_FALSE(info.SetPath(std::u16string_view(std::u16string(780, u'a'))));
  EXPECT_EQ(info.GetFullPath(), fits);
}

TEST(DeleteOnRebootTest, MultiByteDeletionAndDeletionAtTheEnd) {
  testing::TempFolder folder;
  folder.Write("\xE3\x83\x87.txt", "x");  // "デ" in UTF-8
  folder.Write("later.txt", "x");
  folder.Write("kept/inside.txt", "x");
  struct Case {
    std::string path;
    std::uint32_t flags;
    std::uint32_t result;
    bool gone;
  };
  const std::string base = folder.EnginePath();
  // The file was created under its UTF-8 name, so the Shift-JIS row succeeds only if the path is
  // converted before the lookup.
  const Case cases[] = {
      {base + "\x83\x66.txt", kDeleteFiles, 1, true},  // the same name in Shift-JIS
      {base + "missing.txt", kDeleteFiles, 0, true},
      {base + "kept", kDeleteFiles, 0, false},
      {base + "kept", kDeleteFolders, 1, false},  // not empty, not recursive: it stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteFileOrFolderMultiByte(c.path.c_str(), c.flags), c.result) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "\xE3\x83\x87.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "kept"));

  EXPECT_EQ(DeleteOnReboot(base + "later.txt"), 1u);
  EXPECT_EQ(DeleteOnReboot(base + "missing.txt"), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "later.txt"));
  RunRecordedDeletions();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "later.txt"));
  EXPECT_FALSE(IsWin9xPlatform());
}

}  // namespace
}  // namespace kve
