/*
 * Checks that creating a folder path records just the folders that were missing before, and that
 * removal works from that record. The record is a tree: first_child leads to a folder inside, next
 * to a sibling. SetUp maps a temporary folder to drive K:, so engine paths can be checked against
 * the real disk, and TearDown drops the mapping. A record is filled by CreateFolderPath, used by
 * RemoveCreatedFolders and emptied by FreeInstallRecord, in that order.
 */
#include "foundation/files/created_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/path.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

class CreatedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::SetDrive('K', drive.path().string(), platform::DriveType::kFixed));
  }
  void TearDown() override { platform::ResetDriveFolders(); }
  testing::TempFolder drive;
};

TEST_F(CreatedFoldersTest, RecordsOnlyTheFoldersItCreated) {
  std::filesystem::create_directory(drive.path() / "existing");
  CreatedFolderRecord top;
  ASSERT_EQ(CreateFolderPath(&top, "K:\\existing\\new"), 1u);
  ASSERT_TRUE(top.first_child);
  EXPECT_EQ(top.first_child->path, "K:\\existing\\new");
  EXPECT_FALSE(top.first_child->first_child);
  EXPECT_FALSE(top.first_child->next);

  // A deeper path continues below the recorded folder; a second branch becomes a sibling.
  ASSERT_EQ(CreateFolderPath(&top, "K:\\existing\\new\\deeper\\deepest"), 1u);
  ASSERT_EQ(CreateFolderPath(&top, "K:\\other"), 1u);
  ASSERT_TRUE(top.first_child->first_child);
  EXPECT_EQ(top.first_child->first_child->path, "K:\\existing\\new\\deeper");
  EXPECT_EQ(top.first_child->first_child->first_child->path, "K:\\existing\\new\\deeper\\deepest");
  ASSERT_TRUE(top.first_child->next);
  EXPECT_EQ(top.first_child->next->path, "K:\\other");

  // deepest and deeper have to go before new, since a folder that still holds something is kept.
  EXPECT_EQ(RemoveCreatedFolders(&top), 1u);
  EXPECT_TRUE(std::filesystem::exists(drive.path() / "existing"));
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "existing" / "new"));
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "other"));
  FreeInstallRecord(&top);
  EXPECT_FALSE(top.first_child);
}

TEST_F(CreatedFoldersTest, RefusesFilesMissingDrivesAndKeepsFilledFolders) {
  drive.Write("file", "x");
  CreatedFolderRecord top;
  EXPECT_EQ(CreateFolderPath(&top, "K:\\file\\below"), 0u);
  EXPECT_EQ(CreateFolderPath(&top, "Q:\\anything"), 0u);  // unmapped drive
  // An empty path succeeds with nothing to create, so the record is still empty after all three
  // calls.
  EXPECT_EQ(CreateFolderPath(&top, ""), 1u);
  EXPECT_FALSE(top.first_child);

  ASSERT_EQ(CreateFolderPath(&top, "K:\\a\\b"), 1u);
  drive.Write("a/b/kept.txt", "x");
  // kept.txt keeps b filled and b keeps a filled, so the result is 0.
  EXPECT_EQ(RemoveCreatedFolders(&top), 0u);
  EXPECT_TRUE(std::filesystem::exists(drive.path() / "a" / "b" / "kept.txt"));
  FreeInstallRecord(&top);
}

TEST_F(CreatedFoldersTest, RootPathsCreateBelowTheRoot) {
  std::string base = drive.EnginePath();
  CreatedFolderRecord top;
  ASSERT_EQ(CreateFolderPath(&top, (base + "x\\y").c_str()), 1u);
  ASSERT_TRUE(top.first_child);
  // The folders of base exist already, so the first recorded one is x.
  EXPECT_EQ(top.first_child->path, base + "x");
  EXPECT_EQ(RemoveCreatedFolders(&top), 1u);
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "x"));
  FreeInstallRecord(&top);
}

}  // namespace
}  // namespace kve
