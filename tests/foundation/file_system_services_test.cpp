/*
 * Checks the file, folder, drive and dialog services on temporary folders. The fixture provides a
 * data folder and a removable drive E:, and the tests put files there directly and reach them
 * through the services by paths with backslashes. Results follow several conventions: many calls
 * return 1 or 0, the listing calls return a number or -1, and the unbuffered read and the dialogs
 * return 0 for success. The dialog test scripts the user's answers beforehand, and they are used
 * up in order, one for each dialog shown.
 */
#include "foundation/files/file_system_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/data_files.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/file_dialogs.h"
#include "tests/foundation/file_services_test_support.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

using testing::GameFolders;

class FileSystemServicesTest : public GameFolders {};

// The list holds names back to back, each ended by a NUL, and bytes counts those NULs too. For two
// names of 7 characters the steps are 0, 8 and 16, where the loop ends.
std::vector<std::string> SplitNames(const char* list, std::uint32_t bytes) {
  std::vector<std::string> names;
  for (std::uint32_t at = 0; at < bytes;) {
    names.emplace_back(list + at);
    at += static_cast<std::uint32_t>(names.back().size()) + 1;
  }
  return names;
}

TEST_F(FileSystemServicesTest, EnumerateFileNamesNeedsRoomForEveryByte) {
  data.Write("save/a.dat", "");
  data.Write("save/b.dat", "");
  data.Write("save/c.txt", "");
  data.Write("save/old/d.dat", "");
  data.Write("save/old/deeper/e.dat", "");
  std::string pattern = data.EnginePath() + "save\\*.dat";

  std::uint32_t bytes = 0;
  // A null buffer only measures. c.txt does not fit the pattern and the folder "old" is not
  // entered, which leaves two names of 7 characters including the prefix: 2 x 8 = 16 bytes.
  ASSERT_EQ(EnumerateFileNames(nullptr, &bytes, 0, pattern.c_str(), false, "p\\", 0), 2);
  EXPECT_EQ(bytes, 16u);  // "p\a.dat" and "p\b.dat" with their NULs
  std::vector<char> buffer(bytes);
  // One byte too few fails the whole call instead of returning the names that fit.
  EXPECT_EQ(EnumerateFileNames(buffer.data(), &bytes, bytes - 1, pattern.c_str(), false, "p\\", 0),
            -1);
  ASSERT_EQ(EnumerateFileNames(buffer.data(), &bytes, bytes, pattern.c_str(), false, "p\\", 0), 2);
  EXPECT_EQ(SplitNames(buffer.data(), bytes), (std::vector<std::string>{"p\\a.dat", "p\\b.dat"}));

  char list[256];
  // With subfolders included, the names are relative to the starting folder. A null prefix adds
  // nothing, and a last argument of 0 sets no limit on the count.
  int count = EnumerateFileNames(list, &bytes, sizeof list, pattern.c_str(), true, nullptr, 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(SplitNames(list, bytes),
            (std::vector<std::string>{"a.dat", "b.dat", "old\\d.dat", "old\\deeper\\e.dat"}));
  EXPECT_EQ(EnumerateFileNames(list, &bytes, sizeof list, pattern.c_str(), true, nullptr, 3), 3);

  std::string folders = data.EnginePath() + "save\\*";
  // Unlike EnumerateFileNames, the measuring call returns the bytes needed, 4, while the filling
  // call returns the number of folders, 1.
  EXPECT_EQ(ListChildFolders(nullptr, 0, folders.c_str(), 0), 4);  // "old" and its NUL
  EXPECT_EQ(ListChildFolders(list, 3, folders.c_str(), 0), -1);
  ASSERT_EQ(ListChildFolders(list, 4, folders.c_str(), 0), 1);
  EXPECT_STREQ(list, "old");
}

TEST_F(FileSystemServicesTest, WriteDataFileGoesUnderTheDataFolder) {
  // Longer than the new data, so a write that kept the old tail would show a size above 3.
  data.Write("out.bin", "old contents that are longer");
  EXPECT_EQ(WriteDataFile("out.bin", "new", 3), 3u);
  EXPECT_EQ(GetDataFileSize(nullptr, "out.bin"), 3u);
  std::string absolute = data.EnginePath() + "abs.bin";
  EXPECT_EQ(WriteDataFile(absolute.c_str(), "abc", 3), 3u);
  EXPECT_TRUE(std::filesystem::exists(data.path() / "abs.bin"));
  // Missing folders on the way are not created, and the write reports 0 bytes.
  EXPECT_EQ(WriteDataFile("missing\\folder\\x.bin", "abc", 3), 0u);

  platform::FileTime write_time = 0;
  // A null pointer leaves that time out of the call, so only the write time is read and later
  // changed.
  ASSERT_EQ(GetFileTimesByName(absolute.c_str(), nullptr, nullptr, &write_time), 1u);
  platform::FileTime earlier = write_time - 10'000'000ull * 3600;
  ASSERT_EQ(SetFileTimesByName(absolute.c_str(), nullptr, nullptr, &earlier), 1u);
  ASSERT_EQ(GetFileTimesByName(absolute.c_str(), nullptr, nullptr, &write_time), 1u);
  EXPECT_EQ(write_time, earlier);
  EXPECT_EQ(GetFileTimesByName("\\no\\such\\file", nullptr, nullptr, &write_time), 0u);
}

TEST_F(FileSystemServicesTest, IsFolderWritableLeavesNothingBehind) {
  std::string folder = data.EnginePath() + "new\\deep";
  // A folder that does not exist yet counts as writable when it could be made. Afterwards both
  // "new" and "new\deep" must be gone.
  EXPECT_EQ(IsFolderWritable(folder.c_str()), 1u);
  EXPECT_FALSE(std::filesystem::exists(data.path() / "new"));
  EXPECT_EQ(IsFolderWritable(data.EnginePath().c_str()), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
  data.Write("blocker", "x");
  // "blocker" is a file, so no folder can be made below it.
  EXPECT_EQ(IsFolderWritable((data.EnginePath() + "blocker\\below").c_str()), 0u);
}

TEST_F(FileSystemServicesTest, ReadFileUnbufferedReadsTheStart) {
  // 5000 is no multiple of 512 or 4096, so a read in such blocks ends with a partial one and must
  // still return exactly the file's bytes.
  std::string text(5000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  data.Write("disc.bin", text);
  std::string path = data.EnginePath() + "disc.bin";
  std::vector<std::uint8_t> read;
  // Size 0 asks for the whole file, while 10 below asks for the first ten bytes.
  ASSERT_EQ(ReadFileUnbuffered(read, path.c_str(), 0), 0);
  EXPECT_EQ(std::string(read.begin(), read.end()), text);
  ASSERT_EQ(ReadFileUnbuffered(read, path.c_str(), 10), 0);
  EXPECT_EQ(std::string(read.begin(), read.end()), text.substr(0, 10));
  // A path that is not absolute is refused with 8, and a file that is not there gives 1.
  EXPECT_EQ(ReadFileUnbuffered(read, "disc.bin", 10), 8);
  EXPECT_EQ(ReadFileUnbuffered(read, (path + "x").c_str(), 10), 1);
  std::string on_drive = "E:\\disc.bin";
  media_drive.Write("disc.bin", "abc");
  ASSERT_EQ(ReadFileUnbuffered(read, on_drive.c_str(), 0), 0);
  EXPECT_EQ(std::string(read.begin(), read.end()), "abc");
}

TEST_F(FileSystemServicesTest, DrivesReportTypesAndReadiness) {
  std::array<std::uint32_t, 26> types{};
  EXPECT_EQ(GetDriveTypes(&types), 2u);  // E: and the root Z:
  // The array is indexed by drive letter with A as 0, so E is 4 and Z is 25.
  EXPECT_EQ(types['E' - 'A'], 2u);
  EXPECT_EQ(types['Z' - 'A'], 1u);
  EXPECT_EQ(IsDriveReady("E:\\"), 0u);  // nothing in the drive
  // A file in its folder is what makes the removable drive ready.
  media_drive.Write("x", "");
  // Quotes around a path are accepted. A network share and a rooted path without a drive letter
  // count as ready, while an unknown letter and a relative path do not.
  struct Case {
    const char* path;
    std::uint32_t ready;
  } cases[] = {
      {"E:\\game", 1},          {"\"E:\\game\"", 1}, {"Z:\\", 1},        {"Q:\\", 0},
      {"\\\\server\\share", 1}, {"\\home", 1},       {"relative\\x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDriveReady(c.path), c.ready) << c.path;
  EXPECT_EQ(IsDriveReadyW(u"E:\\"), 1u);
  std::uint32_t free_mib = 0;
  EXPECT_EQ(GetFreeDiskSpaceMiB(&free_mib, data.EnginePath().c_str()), 1u);
  EXPECT_EQ(GetFreeDiskSpaceMiB(&free_mib, "Q:\\"), 0u);
  // Starts outside 0 and 1, so the check below shows that the successful call wrote a value.
  std::uint32_t powered = 7;
  EXPECT_EQ(GetDevicePowerStateOf(&powered, "Q:\\"), 0u);
  EXPECT_EQ(GetDevicePowerStateOf(&powered, "E:\\"), 1u);
  EXPECT_LE(powered, 1u);
  std::string label;
  EXPECT_EQ(GetVolumeLabel(&label, "Q:\\"), 0u);
}

TEST_F(FileSystemServicesTest, SpecialFoldersComeFromXdg) {
  testing::ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", "/xdg/share");
  environment.Set("HOME", "/home/player");
  // The XDG file user-dirs.dirs in the configuration folder can move Desktop and Documents.
  // Pointing elsewhere keeps the settings of the account running the test out of the expected
  // paths.
  environment.Set("XDG_CONFIG_HOME", "/home/player/.config-none");
  struct Case {
    std::uint32_t kind;
    std::uint32_t ok;
    const char* path;
  } cases[] = {
      {0, 1, "\\xdg\\share\\kve\\windows"},
      {1, 1, "\\home\\player\\Desktop"},
      {2, 1, "\\xdg\\share\\applications"},
      {3, 1, "\\home\\player\\Documents"},
      {4, 1, "\\xdg\\share"},
      {5, 1, "\\xdg\\share"},
      {6, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(GetSpecialFolderPathForUser(&out, c.kind), c.ok) << c.kind;
    if (c.ok) {
      EXPECT_EQ(out, c.path) << c.kind;
    }
  }
}

TEST_F(FileSystemServicesTest, FileDialogAnswersFromTheScript) {
  testing::ScopedEnvironment environment;
  ScriptedFileDialogs dialogs;
  SetFileDialogs(&dialogs);
  data.Write("pick.sav", "");
  std::string picked = data.EnginePath() + "pick.sav";
  dialogs.AddAnswer(picked);
  dialogs.AddAnswer(std::nullopt);
  dialogs.AddAnswer(data.EnginePath() + "absent.sav");
  dialogs.AddAnswer(data.EnginePath() + "new.sav");

  const char* descriptions[] = {"Saves"};
  const char* patterns[] = {"*.sav"};
  std::string out;
  // A last argument of 2 and an empty filter list are turned down before a dialog is shown, so
  // neither call uses up a scripted answer.
  EXPECT_EQ(ShowFileDialog(&out, 1, descriptions, patterns, "Open", "C:\\", 2), 4);
  EXPECT_EQ(ShowFileDialog(&out, 0, descriptions, patterns, "Open", "C:\\", 0), 7);
  EXPECT_TRUE(dialogs.requests().empty());

  ASSERT_EQ(ShowFileDialog(&out, 1, descriptions, patterns, "Open", "C:\\", 0), 0);
  EXPECT_EQ(out, picked);
  // The second answer, nullopt, stands for a cancelled dialog.
  EXPECT_EQ(ShowFileDialog(&out, 1, descriptions, patterns, "Open", "C:\\", 0), -1);
  // The open dialog takes only existing files; the save dialog new ones in existing folders.
  EXPECT_EQ(ShowFileDialog(&out, 1, descriptions, patterns, "Open", "C:\\", 0), -1);
  ASSERT_EQ(ShowFileDialogWithExtension(&out, "Saves", "sav", "Save", "C:\\", 1), 0);
  EXPECT_EQ(out, data.EnginePath() + "new.sav");
  std::vector<FileDialogRequest> requests = dialogs.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[3].save);
  // This variant takes a bare extension and builds the filter from it: "sav" becomes the pattern
  // *.sav, which is also added to the description.
  EXPECT_EQ(requests[3].filters[0].first, "Saves(*.sav)");
  EXPECT_EQ(requests[3].filters[0].second, "*.sav");

  // Starts at 0, the success value, so the -1 must come from the call. The fixture made the test's
  // own thread the main one, and a dialog asked for on another is refused.
  std::int32_t off_main = 0;
  std::thread other(
      [&] { off_main = ShowFileDialog(&out, 1, descriptions, patterns, "Open", "C:\\", 0); });
  // Joined before off_main is read, since it is a plain integer written by the other thread.
  other.join();
  EXPECT_EQ(off_main, -1);
  // The scripted dialogs are a local variable, so they are unregistered before they go out of
  // scope.
  SetFileDialogs(nullptr);
}

}  // namespace
}  // namespace kve
