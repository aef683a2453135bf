/*
 * Checks the data, save and media folders that the engine keeps together, and two helpers that cut
 * paths. Setting the data folder is the central step: it makes the save folder the same, clears
 * the media folder and moves the current folder, so the other two have to be set after it. The
 * media search looks for a marker file on the drives and asks the user through the host when it
 * finds none. GetDataFolder gives the data folder for 0 and the media folder for 1.
 */
#include "foundation/files/engine_folders.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/files/drive_services.h"
#include "platform/files/file_system.h"
#include "tests/foundation/file_services_test_support.h"

namespace kve {
namespace {

using testing::GameFolders;

class EngineFoldersTest : public GameFolders {};

TEST_F(EngineFoldersTest, SetDataFolderAddsTheSeparatorAndResetsSaveAndMedia) {
  InsertMedia();
  SetSaveFolder((data.EnginePath() + "saves").c_str());
  EXPECT_EQ(GetSaveFolder(), data.EnginePath() + "saves\\");

  std::string folder = data.EnginePath();
  // The folder goes in without its last separator and must come back with it.
  folder.pop_back();
  SetDataFolder(folder.c_str());
  std::string out;
  ASSERT_EQ(GetDataFolder(&out, 0), 1u);
  EXPECT_EQ(out, data.EnginePath());
  EXPECT_EQ(GetSaveFolder(), data.EnginePath());
  EXPECT_EQ(GetDataFolder(&out, 1), 0u);  // the media folder was cleared
  EXPECT_EQ(*platform::GetCurrentFolder(), data.EnginePath());

  // A path too long for the engine's buffers changes nothing.
  SetDataFolder((data.EnginePath() + std::string(800, 'x')).c_str());
  ASSERT_EQ(GetDataFolder(&out, 0), 1u);
  EXPECT_EQ(out, data.EnginePath());
}

TEST_F(EngineFoldersTest, InstallerSourceNamesTheFolderAndArchive) {
  data.Write("setup/game.arc", "");
  std::string program_folder = FolderPart(*platform::GetExecutablePath());
  // A dot means the program's own folder, and an existing folder gets the default archive name.
  // Other paths are split at the last separator, even when the file does not exist, as with
  // later\disc.arc.
  struct Case {
    std::string source;
    std::string data_folder;
    std::string archive;
  } cases[] = {
      {".", program_folder, "installer.arc"},
      {data.EnginePath() + "setup", data.EnginePath() + "setup\\", "installer.arc"},
      {data.EnginePath() + "setup\\game.arc", data.EnginePath() + "setup\\", "game.arc"},
      {data.EnginePath() + "later\\disc.arc", data.EnginePath() + "later\\", "disc.arc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SetInstallerSource(c.source.c_str(), "run._vk");
    std::string folder, archive, launcher;
    GetDataFolder(&folder, 0);
    GetInstallerFileNames(&archive, &launcher);
    EXPECT_EQ(folder, c.data_folder);
    EXPECT_EQ(archive, c.archive);
    EXPECT_EQ(launcher, "run._vk");
  }
}

TEST_F(EngineFoldersTest, FindMediaFolderSearchesRemovableDrivesOnly) {
  testing::TempFolder fixed_drive;
  fixed_drive.Write("game\\disc1\\marker.dat", "");
  // F holds the same marker but is a fixed drive, and G has no folder behind it, so E is the only
  // right answer. The media folder is then the folder part of the marker's path on that drive.
  ASSERT_TRUE(platform::SetDrive('F', fixed_drive.path().string(), platform::DriveType::kFixed));
  media_drive.Write("game/disc1/marker.dat", "");
  ASSERT_TRUE(platform::SetDrive('G', "/nonexistent-kve-drive", platform::DriveType::kCdRom));

  ASSERT_EQ(FindMediaFolder("game\\disc1\\marker.dat", "Disc", "Insert disc 1", false), 1u);
  std::string media;
  ASSERT_EQ(GetDataFolder(&media, 1), 1u);
  EXPECT_EQ(media, "E:\\game\\disc1\\");
  EXPECT_EQ(GetEngineFolders().media_caption, "Disc");

  // Not on any drive: one round, then the prompt; Cancel and Yes end the search.
  host.answer_ok = false;
  host.answer_quit = true;
  EXPECT_EQ(FindMediaFolder("game\\disc2\\marker.dat", "Disc", "Insert disc 2", true), 0u);
  // A single box shows that the search did not go round again after these answers.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Disc|Insert disc 2");
}

TEST_F(EngineFoldersTest, QuitMessageEndsTheMediaSearch) {
  struct QuittingHost : testing::RecordingHost {
    bool PumpMessages() override {
      // False reports a quit message. The search must stop at this first pump, before a box is
      // shown.
      ++pumps;
      return false;
    }
    int pumps = 0;
  } quitting;
  SetFileServiceHost(&quitting);
  EXPECT_EQ(FindMediaFolder("absent.dat", "c", "t", true), 0u);
  EXPECT_EQ(quitting.pumps, 1);
  EXPECT_TRUE(quitting.boxes.empty());
}

TEST_F(EngineFoldersTest, LoaderSeesWholeFolderStates) {
  // A reader on another thread sees either folder, never a mixture.
  std::string a = data.EnginePath() + "a\\";
  std::string b = data.EnginePath() + "bb\\";
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      // Taken as one copy. SetDataFolder changes the data and save folders together, and the
      // fixture starts them equal, so unequal strings mean that the reader caught a half-made
      // change.
      EngineFolders folders = GetEngineFolders();
      if (folders.data_folder != folders.save_folder) ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Gives the next SetDataFolder a media folder to clear, so that more than the two compared
    // strings change.
    SetMediaFolder("E:\\x\\", "", "");
    SetDataFolder(a.c_str());
    SetDataFolder(b.c_str());
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(FolderPart, KeepsTheFolderWithItsSeparator) {
  EXPECT_EQ(FolderPart("C:\\game\\a.txt"), "C:\\game\\");
  EXPECT_EQ(FolderPart("/tmp/x/a.txt"), "/tmp/x/");
  // The last byte has the value of a backslash but is the second half of a Shift-JIS character, so
  // the cut falls after C:\.
  EXPECT_EQ(FolderPart("C:\\\x95\x5C"), "C:\\");
  EXPECT_EQ(FolderPart("name"), "");
}

TEST(GetParentFolderPath, DropsTheLastComponentAndItsSeparator) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\game\\save\\slot.dat", "C:\\game\\save"},
      {"C:\\game\\save\\", "C:\\game\\save"},
      {"\\top", ""},
      {"name", ""},
      {"", ""},
      // 0x95 0x5C is one Shift-JIS character whose trail byte is no separator.
      {"C:\\\x95\x5C\\a", "C:\\\x95\x5C"},
      {"C:\\\x95\x5C", "C:"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetParentFolderPath(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace kve
