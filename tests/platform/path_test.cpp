/*
 * Checks how engine paths, with backslashes and drive letters, turn into POSIX paths and back:
 * first purely as text, then against real folders whose names differ only in case. The drive table
 * and the current folder outlive a single test, so the base fixture puts both back afterwards. The
 * case tests extend that fixture with a small tree on disk and mostly judge a path by the contents
 * of the file it opens.
 */
#include "platform/files/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/file.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

// A failed open comes back as text starting with "error: ", so a failing comparison shows the
// reason. Contents are read once, up to 256 bytes, and a failed read gives an empty string.
std::string ReadAll(std::string_view engine_path) {
  FileResult<File> file = File::Open(engine_path, OpenMode::kRead);
  if (!file) return "error: " + file.error().Describe();
  std::string text(256, '\0');
  FileResult<std::size_t> got = file->Read(text.data(), text.size());
  text.resize(got ? *got : 0);
  return text;
}

class PathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetDriveFolders();
    std::filesystem::current_path(saved_current_);
  }

  // Taken while the fixture is constructed, before a test body can change the folder.
  std::filesystem::path saved_current_ = std::filesystem::current_path();
};

TEST_F(PathTest, PosixPathsEnterTheEngineForm) {
  struct Case {
    const char* posix;
    const char* path;
    const char* folder;
  };
  // The folder form ends in exactly one backslash, whether or not the input had a slash at its
  // end. The empty path stays empty, since a lone backslash would name the root.
  const Case cases[] = {
      {"/home/Alice/Game", "\\home\\Alice\\Game", "\\home\\Alice\\Game\\"},
      {"/home/Alice/Game/", "\\home\\Alice\\Game\\", "\\home\\Alice\\Game\\"},
      {"/", "\\", "\\"},
      {"relative/名前", "relative\\名前", "relative\\名前\\"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosixToEnginePath(c.posix), c.path) << c.posix;
    EXPECT_EQ(PosixToEngineFolder(c.posix), c.folder) << c.posix;
  }
}

TEST_F(PathTest, AbsoluteMeansLeadingSeparatorOrColon) {
  // A drive letter with its colon is enough: "c:game" counts as absolute without a separator after
  // it.
  const std::pair<const char*, bool> cases[] = {
      {"\\game\\a.arc", true}, {"/game", true},  {"C:\\game", true}, {"c:game", true},
      {"game\\a.arc", false},  {"a.arc", false}, {"", false},
  };
  for (const auto& [path, absolute] : cases)
    EXPECT_EQ(IsAbsoluteEnginePath(path), absolute) << path;
}

TEST_F(PathTest, EnginePathsTranslateByText) {
  ASSERT_TRUE(SetDriveFolder('C', "/srv/cdrive/"));
  struct Case {
    const char* engine;
    const char* posix;
  };
  // Components are worked out from the text alone, so none of these folders has to exist. In
  // "\a\.\b\..\c" the "." is dropped and ".." takes back "b", which leaves "/a/c". A ".." at the
  // top has nothing to take back and is dropped.
  const Case cases[] = {
      {"\\home\\Alice\\Game\\", "/home/Alice/Game"},
      {"\\", "/"},
      {"\\a\\.\\b\\..\\c", "/a/c"},
      {"\\..\\..\\x", "/x"},
      {"\\a\\\\b//c/", "/a/b/c"},
      {"Z:\\usr\\lib", "/usr/lib"},
      {"z:/usr/lib", "/usr/lib"},
      {"C:\\Game\\data.arc", "/srv/cdrive/Game/data.arc"},
      {"c:\\Game\\..\\..\\..\\data.arc", "/srv/cdrive/data.arc"},  // never above the drive
      {"C:", "/srv/cdrive"},
      {"C:readme.txt", "/srv/cdrive/readme.txt"},
      {"\\ゲーム\\セーブ.dat", "/ゲーム/セーブ.dat"},
      {"\\Games\\Saga: Part 2\\", "/Games/Saga: Part 2"},  // a Linux name with a colon
  };
  for (const Case& c : cases) {
    FileResult<std::string> posix = EngineToPosixPath(c.engine);
    ASSERT_TRUE(posix) << c.engine;
    EXPECT_EQ(*posix, c.posix) << c.engine;
  }
}

TEST_F(PathTest, UntranslatablePathsAreNotFound) {
  // The last path is given with its length of 4, because a plain C string would end at the NUL and
  // become the valid path "\a".
  const std::string_view cases[] = {
      "D:\\game\\a.arc",  // unmapped drive
      "",
      "1:\\x",
      std::string_view("\\a\0b", 4),
  };
  for (std::string_view path : cases) {
    FileResult<std::string> posix = EngineToPosixPath(path);
    ASSERT_FALSE(posix) << path;
    EXPECT_EQ(posix.error().kind, FileErrorKind::kNotFound) << path;
  }
}

TEST_F(PathTest, DriveTableCanBeSetAndReset) {
  EXPECT_FALSE(GetDriveFolder('C'));
  EXPECT_EQ(GetDriveFolder('z'), "/");
  EXPECT_FALSE(SetDriveFolder('C', "relative/folder"));
  EXPECT_FALSE(SetDriveFolder('1', "/x"));
  EXPECT_TRUE(SetDriveFolder('c', "/media/disc"));
  EXPECT_EQ(GetDriveFolder('C'), "/media/disc");
  // An empty folder unmaps the drive and counts as success, even for Z, whose default mapping to
  // "/" returns only with the reset.
  EXPECT_TRUE(SetDriveFolder('Z', ""));
  EXPECT_FALSE(GetDriveFolder('Z'));
  ResetDriveFolders();
  EXPECT_FALSE(GetDriveFolder('C'));
  EXPECT_EQ(GetDriveFolder('Z'), "/");
}

TEST_F(PathTest, RelativePathsStartAtTheCurrentFolder) {
  testing::TempFolder temp;
  std::filesystem::create_directory(temp.path() / "work");
  std::filesystem::current_path(temp.path() / "work");
  // Read back from the system instead of taken from temp.path(), as the current folder is reported
  // with symbolic links resolved.
  const std::string base = std::filesystem::current_path().string();
  const std::string parent = std::filesystem::current_path().parent_path().string();
  EXPECT_EQ(*EngineToPosixPath("save\\a.dat"), base + "/save/a.dat");
  EXPECT_EQ(*EngineToPosixPath(".\\a.dat"), base + "/a.dat");
  EXPECT_EQ(*EngineToPosixPath("..\\a.dat"), parent + "/a.dat");
}

// The game's data on disk in mixed case, named by scripts in other cases.
class CaseResolutionTest : public PathTest {
 protected:
  // Needs a file system that tells case apart; on one that doesn't, the three spellings of
  // Read.txt would overwrite each other.
  void SetUp() override {
    temp_.Write("Data/pics/A.bmp", "picture");
    temp_.Write("Data/Read.txt", "upper");
    temp_.Write("Data/read.txt", "lower");
    temp_.Write("Data/READ.TXT", "all upper");
    temp_.Write("Alice/save.dat", "Alice's");
    temp_.Write("alice/save.dat", "alice's");
    root_ = temp_.EnginePath();
  }

  testing::TempFolder temp_;
  // In engine form and ending in a separator, so that the tests can append names directly.
  std::string root_;
};

TEST_F(CaseResolutionTest, ComponentsResolveIgnoringCase) {
  EXPECT_EQ(ReadAll(root_ + "data\\PICS\\a.BMP"), "picture");
  EXPECT_EQ(ReadAll(root_ + "DATA\\pics\\..\\PICS\\A.bmp"), "picture");
  EXPECT_EQ(*ResolveEnginePath(root_ + "dAtA\\PiCs\\a.bmp"),
            (temp_.path() / "Data/pics/A.bmp").string());
}

TEST_F(CaseResolutionTest, ExactNamesWinAndVariantsPickTheFirstInByteOrder) {
  EXPECT_EQ(ReadAll(root_ + "Data\\read.txt"), "lower");
  EXPECT_EQ(ReadAll(root_ + "Data\\Read.txt"), "upper");
  EXPECT_EQ(ReadAll(root_ + "Data\\READ.TXT"), "all upper");
  // "READ.TXT" < "Read.txt" < "read.txt" by bytes.
  EXPECT_EQ(ReadAll(root_ + "Data\\rEAD.txt"), "all upper");
  // Of the two spellings left, "Read.txt" comes first because 'R' (0x52) sorts before 'r' (0x72).
  std::filesystem::remove(temp_.path() / "Data/READ.TXT");
  EXPECT_EQ(ReadAll(root_ + "Data\\rEAD.txt"), "upper");
}

TEST_F(CaseResolutionTest, TheOriginalSpellingOpensNotALowerCasedKey) {
  EXPECT_EQ(ReadAll(root_ + "Alice\\save.dat"), "Alice's");
  EXPECT_EQ(ReadAll(root_ + "alice\\save.dat"), "alice's");
  // The same path opened the lower-case folder a moment ago. With that folder gone it must fall
  // back to "Alice", so an earlier result may not be reused blindly.
  std::filesystem::remove_all(temp_.path() / "alice");
  EXPECT_EQ(ReadAll(root_ + "alice\\save.dat"), "Alice's");
}

TEST_F(CaseResolutionTest, MissingComponentsKeepTheirSpelling) {
  // "DATA" is corrected to the existing "Data"; from the first missing component on, the caller's
  // spelling stands.
  EXPECT_EQ(*ResolveEnginePath(root_ + "DATA\\NewFolder\\New.txt"),
            (temp_.path() / "Data/NewFolder/New.txt").string());
  // A new file lands in the existing folder of another case.
  ASSERT_TRUE(File::Open(root_ + "DATA\\PICS\\New.bmp", OpenMode::kCreateNew));
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / "Data/pics/New.bmp"));
}

}  // namespace
}  // namespace kve::platform
