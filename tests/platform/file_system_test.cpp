/*
 * Runs the file operations on a temporary folder that is new for each fixture test, and checks the
 * outcome on disk through std::filesystem where it can. The operations take engine paths, which
 * use backslashes, while the direct checks use the POSIX path of the same folder. Many calls spell
 * a name in another case than the disk does, because lookup must ignore ASCII case. Failures are
 * told apart by their error kind. Tests that change the current folder put it back, since the
 * whole process shares it.
 */
#include "platform/files/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/files/file.h"
#include "platform/files/path.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes unchanged. A file that cannot be opened also gives an empty text, so an
// expected text should not be empty.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FileSystemTest : public ::testing::Test {
 protected:
  // The name is appended as it is, so EnginePath must end in a separator.
  std::string Engine(std::string_view name) const { return temp_.EnginePath() + std::string(name); }

  testing::TempFolder temp_;
};

TEST(Wildcard, MatchesLikeWindowsFileSearches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A star may have to give up an early match: for *a*b on xaxbxab the second star must run past
  // the first b to reach the one at the end. A final ".*" may match nothing, so readme.* takes
  // readme but not readmes.
  const Case cases[] = {
      {"*", "abc", true},
      {"*", "", true},
      {"*.*", "abc", true},  // names without a dot too
      {"*.*", "a.b.c", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", ".txt", true},
      {"readme.*", "readme", true},
      {"readme.*", "README.md", true},
      {"readme.*", "readmes", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "aあc", true},  // "?" takes a whole character
      {"??", "あ", false},
      {"*a*b", "xaxbxab", true},
      {"*a*b", "xaxbxa", false},
      {"KVE????.tmp", "kve1A2B.TMP", true},
      {"セーブ*.dat", "セーブ01.DAT", true},
      {"Ａ*", "ａbc", false},  // only ASCII letters fold
      {"abc", "ab", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

TEST_F(FileSystemTest, ListingFiltersSortsAndDescribes) {
  temp_.Write("b.TXT", "bb");
  temp_.Write("a.txt", "a");
  temp_.Write("C.txt", "ccc");
  temp_.Write("notes.md", "");
  temp_.Write("README", "");
  temp_.Write("Sub/inner.txt", "inner");
  fs::create_directory(temp_.path() / "sub2.txt");

  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // The order ignores case: by bytes, C.txt would come before a.txt. Folders are listed along with
  // files, and the folder part of a pattern is found in any case too. A pattern that matches
  // nothing gives an empty list, not an error.
  const Case cases[] = {
      {"*.txt", {"a.txt", "b.TXT", "C.txt", "sub2.txt"}},
      {"?.TXT", {"a.txt", "b.TXT", "C.txt"}},
      {"*.*", {"a.txt", "b.TXT", "C.txt", "notes.md", "README", "Sub", "sub2.txt"}},
      {"readme", {"README"}},
      {"SUB\\*", {"inner.txt"}},
      {"*.none", {}},
  };
  for (const Case& c : cases) {
    FileResult<std::vector<FolderEntry>> entries = ListFolder(Engine(c.pattern));
    ASSERT_TRUE(entries) << c.pattern;
    std::vector<std::string> names;
    for (const FolderEntry& entry : *entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names) << c.pattern;
  }

  auto entries = ListFolder(Engine("*.txt"));
  ASSERT_EQ(entries->size(), 4u);
  // By the sorted order, entry 2 is C.txt with its three bytes and entry 3 is the folder sub2.txt.
  EXPECT_EQ((*entries)[2].info.kind, EntryKind::kFile);
  EXPECT_EQ((*entries)[2].info.size, 3u);
  EXPECT_EQ((*entries)[3].info.kind, EntryKind::kFolder);

  // Unlike a pattern without matches, a missing folder is an error.
  FileResult<std::vector<FolderEntry>> missing = ListFolder(Engine("nothing\\*"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileErrorKind::kNotFound);
}

TEST_F(FileSystemTest, ListingWithoutAFolderUsesTheCurrentFolder) {
  temp_.Write("here.dat", "");
  // The old folder is restored before any check, so a failed assertion cannot leave later tests
  // inside a folder that is about to be deleted.
  fs::path saved = fs::current_path();
  fs::current_path(temp_.path());
  FileResult<std::vector<FolderEntry>> entries = ListFolder("*.DAT");
  fs::current_path(saved);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "here.dat");
}

TEST_F(FileSystemTest, InfoKindsAndReadOnly) {
  temp_.Write("f.txt", "12345");
  fs::create_directory(temp_.path() / "Dir");
  FileResult<FileInfo> info = GetFileInfo(Engine("F.TXT"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, EntryKind::kFile);
  EXPECT_EQ(info->size, 5u);
  EXPECT_FALSE(info->read_only);
  // Each test of existence also checks the kind: a folder is no existing file, and a file is no
  // existing folder.
  EXPECT_TRUE(FileExists(Engine("f.txt")));
  EXPECT_FALSE(FileExists(Engine("dir")));
  EXPECT_TRUE(FolderExists(Engine("dir\\")));
  EXPECT_FALSE(FolderExists(Engine("f.txt")));
  EXPECT_FALSE(FileExists(Engine("gone.txt")));
  EXPECT_EQ(GetFileInfo(Engine("gone.txt")).error().kind, FileErrorKind::kNotFound);

  ASSERT_TRUE(SetReadOnly(Engine("f.txt"), true));
  EXPECT_TRUE(GetFileInfo(Engine("f.txt"))->read_only);
  ASSERT_TRUE(SetReadOnly(Engine("f.txt"), false));
  EXPECT_FALSE(GetFileInfo(Engine("f.txt"))->read_only);
}

TEST_F(FileSystemTest, FileTimesAreSetAndReadBack) {
  temp_.Write("t.txt", "");
  // The two times differ, so swapping access and write would show.
  const FileTime access = MakeFileTime(1'000'000'000, 0);
  const FileTime write = MakeFileTime(1'100'000'000, 500);
  ASSERT_TRUE(SetFileTimes(Engine("t.txt"), access, write));
  ASSERT_TRUE(SetFileTimes(Engine("t.txt"), std::nullopt, std::nullopt));  // leaves both
  FileResult<FileTimes> times = GetFileTimes(Engine("T.txt"));
  ASSERT_TRUE(times);
  EXPECT_EQ(times->last_access, access);
  EXPECT_EQ(times->last_write, write);
  // SetFileTimes takes no creation time, so this one can only be checked for being set.
  EXPECT_GT(times->creation, 0);
  EXPECT_EQ(GetFileInfo(Engine("t.txt"))->last_write, write);
  EXPECT_EQ(GetFileTimes(Engine("none")).error().kind, FileErrorKind::kNotFound);
}

TEST_F(FileSystemTest, FolderChainsReportWhatTheyCreated) {
  FileResult<std::vector<std::string>> created = CreateFolderChain(Engine("a\\B\\c\\"));
  ASSERT_TRUE(created);
  // The list runs from the outermost new folder inwards, each path ending in a backslash.
  const std::vector<std::string> expected = {Engine("a\\"), Engine("a\\B\\"), Engine("a\\B\\c\\")};
  EXPECT_EQ(*created, expected);
  EXPECT_TRUE(fs::is_directory(temp_.path() / "a/B/c"));
  // A chain that already exists is a success that created nothing.
  EXPECT_TRUE(CreateFolderChain(Engine("a\\B\\c"))->empty());

  // Existing levels are found in any case; only the new one is made.
  created = CreateFolderChain(Engine("A\\b\\C\\d"));
  ASSERT_TRUE(created);
  // The reported path has the spelling on disk, a\B\c, not the A\b\C that was asked for.
  EXPECT_EQ(*created, std::vector<std::string>{Engine("a\\B\\c\\d\\")});

  temp_.Write("file", "");
  // A file in the way of a level counts as already existing. CreateFolder makes a single level, so
  // x\y fails until x exists.
  EXPECT_EQ(CreateFolderChain(Engine("file\\x")).error().kind, FileErrorKind::kAlreadyExists);
  EXPECT_EQ(CreateFolder(Engine("A")).error().kind, FileErrorKind::kAlreadyExists);
  EXPECT_EQ(CreateFolder(Engine("x\\y")).error().kind, FileErrorKind::kNotFound);
  EXPECT_TRUE(CreateFolder(Engine("x")));
}

TEST_F(FileSystemTest, RemovalErrorsTellFilesFromFolders) {
  temp_.Write("full/f.txt", "");
  fs::create_directory(temp_.path() / "empty");
  // These three calls must fail and leave everything in place, because the removals below still
  // need the file and its folder.
  EXPECT_EQ(RemoveFile(Engine("full")).error().kind, FileErrorKind::kIsFolder);
  EXPECT_EQ(RemoveFolder(Engine("full")).error().kind, FileErrorKind::kNotEmpty);
  EXPECT_EQ(RemoveFile(Engine("nothing")).error().kind, FileErrorKind::kNotFound);
  EXPECT_TRUE(RemoveFile(Engine("FULL\\F.TXT")));
  // This works only now that the file inside is gone, since RemoveFolder does not empty a folder.
  EXPECT_TRUE(RemoveFolder(Engine("Full")));
  EXPECT_TRUE(RemoveFolder(Engine("empty\\")));
  EXPECT_FALSE(fs::exists(temp_.path() / "full"));
  EXPECT_FALSE(fs::exists(temp_.path() / "empty"));
}

TEST_F(FileSystemTest, RenameReplacesOnlyWhenAskedAndCanChangeCase) {
  temp_.Write("from.txt", "from");
  temp_.Write("to.txt", "to");
  EXPECT_EQ(Rename(Engine("from.txt"), Engine("to.txt"), false).error().kind,
            FileErrorKind::kAlreadyExists);
  // The refused rename must leave the target's contents alone.
  EXPECT_EQ(Contents(temp_.path() / "to.txt"), "to");
  ASSERT_TRUE(Rename(Engine("FROM.txt"), Engine("TO.TXT"), true));
  // The replaced file keeps its spelling on disk, to.txt, although the call named TO.TXT.
  EXPECT_EQ(Contents(temp_.path() / "to.txt"), "from");
  EXPECT_FALSE(fs::exists(temp_.path() / "from.txt"));

  // Here the target is found to be the source itself. That must not count as an existing file,
  // even though replacing is not allowed.
  ASSERT_TRUE(Rename(Engine("to.txt"), Engine("To.Txt"), false));
  auto entries = ListFolder(Engine("*"));
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "To.Txt");

  fs::create_directory(temp_.path() / "Dir");
  ASSERT_TRUE(Rename(Engine("to.txt"), Engine("dir\\moved.txt"), false));
  EXPECT_EQ(Contents(temp_.path() / "Dir/moved.txt"), "from");
  EXPECT_EQ(Rename(Engine("none"), Engine("x"), false).error().kind, FileErrorKind::kNotFound);
}

TEST_F(FileSystemTest, RenameMovesFilesAcrossFileSystems) {
  struct stat here, shm;
  // The test needs two file systems, which differing device numbers show. POSIX rename cannot
  // cross between them, so the move has to carry the contents over and then remove the source.
  if (stat(temp_.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  temp_.Write("travel.bin", "luggage");
  // The temporary folder's own name goes into the target, which keeps concurrent runs apart.
  const std::string target = "\\dev\\shm\\" + temp_.path().filename().string() + ".bin";
  ASSERT_TRUE(Rename(Engine("travel.bin"), target, false));
  FileResult<std::string> posix = EngineToPosixPath(target);
  EXPECT_EQ(Contents(*posix), "luggage");
  EXPECT_FALSE(fs::exists(temp_.path() / "travel.bin"));
  // The target lies outside the temporary folder, so it is removed by hand.
  fs::remove(*posix);
}

TEST_F(FileSystemTest, CopyKeepsContentsTimeAndPermissions) {
  // The file has 300,003 bytes with a distinct tail, so a copy that stops early would differ.
  temp_.Write("src.bin", std::string(300000, 'x') + "end");
  fs::permissions(temp_.path() / "src.bin",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const FileTime stamp = MakeFileTime(1'200'000'000, 0);
  ASSERT_TRUE(SetFileTimes(Engine("src.bin"), std::nullopt, stamp));

  ASSERT_TRUE(CopyFile(Engine("SRC.bin"), Engine("dst.bin"), false));
  EXPECT_EQ(Contents(temp_.path() / "dst.bin"), Contents(temp_.path() / "src.bin"));
  EXPECT_EQ(GetFileInfo(Engine("dst.bin"))->last_write, stamp);
  EXPECT_EQ(fs::status(temp_.path() / "dst.bin").permissions(),
            fs::status(temp_.path() / "src.bin").permissions());

  temp_.Write("small.bin", "small");
  EXPECT_EQ(CopyFile(Engine("small.bin"), Engine("dst.bin"), false).error().kind,
            FileErrorKind::kAlreadyExists);
  // Five bytes replace 300,003, so none of the longer old contents may remain behind them.
  ASSERT_TRUE(CopyFile(Engine("small.bin"), Engine("dst.bin"), true));
  EXPECT_EQ(Contents(temp_.path() / "dst.bin"), "small");

  // Copying onto itself (here through a case variant) must not empty the file.
  FileResult<void> self = CopyFile(Engine("small.bin"), Engine("SMALL.BIN"), true);
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().kind, FileErrorKind::kOther);
  EXPECT_EQ(Contents(temp_.path() / "small.bin"), "small");

  fs::create_directory(temp_.path() / "dir");
  EXPECT_EQ(CopyFile(Engine("none"), Engine("x"), false).error().kind, FileErrorKind::kNotFound);
  EXPECT_EQ(CopyFile(Engine("dir"), Engine("x"), false).error().kind, FileErrorKind::kIsFolder);
  // A failed copy must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(temp_.path() / "x"));
}

TEST_F(FileSystemTest, TempFolderComesFromTmpdir) {
  testing::ScopedEnvironment environment;
  environment.Set("TMPDIR", "/var/tmp/game");
  EXPECT_EQ(GetTempFolder(), "\\var\\tmp\\game\\");
  // A relative TMPDIR is ignored, just as if it were not set.
  environment.Set("TMPDIR", "relative");
  EXPECT_EQ(GetTempFolder(), "\\tmp\\");
  environment.Unset("TMPDIR");
  EXPECT_EQ(GetTempFolder(), "\\tmp\\");
}

TEST_F(FileSystemTest, TempFilesAreNewUniqueAndPrivate) {
  std::set<std::string> names;
  for (int i = 0; i < 64; ++i) {
    FileResult<std::string> path = CreateTempFile(temp_.EnginePath(), "KVE");
    ASSERT_TRUE(path) << path.error().Describe();
    // Each file stays on disk, so later calls must find other names. The insertion reports false
    // for a name seen before.
    EXPECT_TRUE(names.insert(*path).second) << *path;
    const std::string name = path->substr(path->rfind('\\') + 1);
    EXPECT_TRUE(MatchesWildcard("KVE????.tmp", name)) << name;
    // KVE and four upper-case hexadecimal digits fill positions 0 to 6, so the first other
    // character is the dot at 7.
    EXPECT_EQ(name.find_first_not_of("KVE0123456789ABCDEF", 0), 7u) << name;
    FileResult<FileInfo> info = GetFileInfo(*path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 0u);
  }
  FileResult<std::string> path = EngineToPosixPath(*names.begin());
  EXPECT_EQ(fs::status(*path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A prefix containing a separator is refused, as it would name a path instead of the start of a
  // file name.
  EXPECT_FALSE(CreateTempFile(temp_.EnginePath(), "a\\b"));
  EXPECT_EQ(CreateTempFile(Engine("none\\"), "KVE").error().kind, FileErrorKind::kNotFound);
}

TEST_F(FileSystemTest, FreeSpaceCurrentFolderAndProgramPath) {
  FileResult<std::uint64_t> space = GetFreeSpace(temp_.EnginePath());
  ASSERT_TRUE(space);
  EXPECT_GT(*space, 0u);
  EXPECT_EQ(GetFreeSpace(Engine("none\\")).error().kind, FileErrorKind::kNotFound);

  fs::create_directory(temp_.path() / "Work");
  const std::string saved = *GetCurrentFolder();
  ASSERT_TRUE(SetCurrentFolder(Engine("WORK")));
  // The current folder is reported with the spelling on disk and a final backslash, not as WORK.
  EXPECT_EQ(*GetCurrentFolder(), Engine("Work\\"));
  // Going back comes before the fixture deletes the temporary folder, which would otherwise be the
  // current one.
  ASSERT_TRUE(SetCurrentFolder(saved));
  EXPECT_EQ(SetCurrentFolder(Engine("none")).error().kind, FileErrorKind::kNotFound);

  FileResult<std::string> program = GetExecutablePath();
  ASSERT_TRUE(program);
  // The name is fixed here, so the test program must be built as platform_tests.
  EXPECT_EQ(program->substr(program->rfind('\\') + 1), "platform_tests");
  EXPECT_TRUE(FileExists(*program));
}

}  // namespace
}  // namespace kve::platform
