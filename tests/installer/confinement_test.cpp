// Part and folder names that would leave the installation folder, and links in it: the copy
// fails without touching anything outside, and a link in the part's place is replaced, never
// written through.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "installer/installation_procedure.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/installer/installer_test_support.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::InstallMedia;
using testing::PartBytes;
using testing::ReadBytes;

std::uint32_t Install(const InstallationRequest& request) {
  CThread owner(nullptr, 64, 0x100, 0x100, false, 0);
  DCProcInstallation procedure(&owner);
  if (procedure.Start(request) != kInstallStarted) return 0xFFFFFFFF;
  while (procedure.Step() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ClearScriptEvents();
  return owner.Pop();
}

TEST(ConfinementTest, PartNamesThatLeaveTheTargetFail) {
  const std::string names[] = {"..\\evil.arc", "sub\\..\\..\\evil.arc", "\\evil.arc",
                               "c:evil.arc",   "sub\\\\evil.arc",       std::string(800, 'e')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 30));
    InstallMedia media;
    media.AddPart("evil.arc", PartBytes(10, 1));
    fs::create_directories(media.Target() / "sub");
    EXPECT_EQ(Install(media.Request({name})), 4u);
    ASSERT_EQ(media.Boxes().size(), 1u);
    EXPECT_EQ(media.Boxes()[0], "UNABLETOCREATEFILE");
    EXPECT_FALSE(fs::exists(media.target_root().path() / "evil.arc"));
    EXPECT_FALSE(fs::exists("/evil.arc"));
  }
}

TEST(ConfinementTest, LinksInTheTargetLeaveTheOutsideUntouched) {
  InstallMedia media;
  media.AddPart("linked\\part.arc", PartBytes(100, 1));
  media.AddPart("pointer.arc", PartBytes(200, 2));
  testing::TempFolder outside;
  outside.Write("keep.txt", "outside file");
  fs::create_directories(media.Target());
  fs::create_directory_symlink(outside.path(), media.Target() / "linked");
  fs::create_symlink(outside.path() / "keep.txt", media.Target() / "pointer.arc");

  // A folder link on the way fails the part.
  EXPECT_EQ(Install(media.Request({"linked\\part.arc"})), 4u);
  EXPECT_EQ(media.Boxes(), std::vector<std::string>{"UNABLETOCREATEFILE"});
  EXPECT_FALSE(fs::exists(outside.path() / "part.arc"));
  EXPECT_TRUE(fs::is_symlink(media.Target() / "linked"));

  // A part that is a link is replaced by the file (never up to date, never written through).
  EXPECT_EQ(Install(media.Request({"pointer.arc"})), 0u);
  EXPECT_EQ(ReadBytes(outside.path() / "keep.txt"), "outside file");
  EXPECT_FALSE(fs::is_symlink(media.Target() / "pointer.arc"));
  EXPECT_EQ(ReadBytes(media.Target() / "pointer.arc"), PartBytes(200, 2));

  // A folder list through the link is refused: nothing is made outside.
  InstallationRequest request = media.Request({});
  request.folder_names = std::vector<std::string>{"linked\\made"};
  CThread owner(nullptr, 64, 0x100, 0x100, false, 0);
  DCProcInstallation procedure(&owner);
  EXPECT_EQ(procedure.Start(request), kInstallFoldersFailed);
  EXPECT_FALSE(fs::exists(outside.path() / "made"));
}

TEST(ConfinementTest, RollbackOfAReplacedLinkPutsTheLinkBack) {
  InstallMedia media;
  media.AddPart("pointer.arc", PartBytes(200, 2));
  media.AddPart("bad.arc", PartBytes(10, 3));
  media.WriteHashList({{"bad.arc", "something else"}});
  testing::TempFolder outside;
  outside.Write("keep.txt", "outside file");
  fs::create_directories(media.Target());
  fs::create_symlink(outside.path() / "keep.txt", media.Target() / "pointer.arc");
  EXPECT_EQ(Install(media.Request({"pointer.arc", "bad.arc"})), 4u);
  EXPECT_TRUE(fs::is_symlink(media.Target() / "pointer.arc"));
  EXPECT_EQ(ReadBytes(outside.path() / "keep.txt"), "outside file");
  EXPECT_FALSE(fs::exists(media.Target() / "bad.arc"));
}

}  // namespace
}  // namespace kve
