/*
 * Exercises the file layer on real files in a temporary folder, comparing what its handles report
 * with what the host's own calls see on disk. The fixture names each file twice: Engine() gives
 * the path handed to the code under test, and temp_.path() the host path used to prepare or
 * inspect the same file. A typical test puts a file in place, opens it in some mode, works through
 * the handle, then checks sizes, positions, bytes or the kind of error. The result of an open is
 * tested as a bool before its handle or its error is used.
 */
#include "platform/files/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/file_system.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

// Reads through the standard library instead of File, so a mistake in File cannot hide itself. A
// file that cannot be opened gives an empty string, just as an empty file does.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FileTest : public ::testing::Test {
 protected:
  // Adds no separator of its own, so it relies on EnginePath() ending in one.
  std::string Engine(std::string_view name) const { return temp_.EnginePath() + std::string(name); }

  testing::TempFolder temp_;
};

// Every case writes "AB" straight after the open, which tells the modes apart. Over "hello", a
// mode that keeps the content gives "ABllo", one that empties it gives "AB", and appending gives
// "helloAB".
TEST_F(FileTest, OpenModesCreateKeepOrEmptyAsAsked) {
  struct Case {
    OpenMode mode;
    bool exists;
    // Empty means that the open has to succeed.
    std::optional<FileErrorKind> error;
    // Null skips the check on disk. The refused kCreateNew case still has a value, which shows
    // that the existing file was left untouched.
    const char* after;  // contents after writing "AB" (when the open succeeds)
  };
  const Case cases[] = {
      {OpenMode::kReadWrite, true, {}, "ABllo"},
      {OpenMode::kReadWrite, false, FileErrorKind::kNotFound, nullptr},
      {OpenMode::kCreateAlways, true, {}, "AB"},
      {OpenMode::kCreateAlways, false, {}, "AB"},
      {OpenMode::kCreateNew, true, FileErrorKind::kAlreadyExists, "hello"},
      {OpenMode::kCreateNew, false, {}, "AB"},
      {OpenMode::kOpenAlways, true, {}, "ABllo"},
      {OpenMode::kOpenAlways, false, {}, "AB"},
      {OpenMode::kAppend, true, {}, "helloAB"},
      {OpenMode::kAppend, false, {}, "AB"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    // A new name for each case keeps a file left by an earlier one from turning a "does not exist"
    // case into an "exists" case.
    const std::string name = "case" + std::to_string(index++) + ".bin";
    if (c.exists) temp_.Write(name, "hello");
    FileResult<File> file = File::Open(Engine(name), c.mode);
    if (c.error) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.error().kind, *c.error);
    } else {
      ASSERT_TRUE(file) << file.error().Describe();
      // Holds for kAppend too: the position starts at 0 even though the write then lands at the
      // end.
      EXPECT_EQ(*file->Position(), 0u);
      EXPECT_EQ(*file->Write("AB", 2), 2u);
      EXPECT_TRUE(file->Close());
    }
    if (c.after) {
      EXPECT_EQ(Contents(temp_.path() / name), c.after);
    }
  }
}

TEST_F(FileTest, ReadModeReadsAndRefusesWrites) {
  temp_.Write("a.txt", "hello");
  FileResult<File> file = File::Open(Engine("a.txt"), OpenMode::kRead);
  ASSERT_TRUE(file);
  // Zero-filled and longer than the file, so the five bytes read are already terminated for the
  // string comparison.
  char text[16] = {};
  EXPECT_EQ(*file->Read(text, sizeof text), 5u);
  EXPECT_STREQ(text, "hello");
  // Reading at the end succeeds with a count of 0; it is not an error.
  EXPECT_EQ(*file->Read(text, sizeof text), 0u);
  EXPECT_FALSE(file->Write("x", 1));
  EXPECT_FALSE(file->WriteAt(0, "x", 1));
  EXPECT_EQ(Contents(temp_.path() / "a.txt"), "hello");
}

TEST_F(FileTest, PositionedReadsAndWritesLeaveThePositionAndFillGapsWithZeros) {
  FileResult<File> file = File::Open(Engine("p.bin"), OpenMode::kCreateNew);
  ASSERT_TRUE(file);
  // The file is empty, so bytes 0 to 9 become a gap and the size is 10 + 2 = 12.
  EXPECT_EQ(*file->WriteAt(10, "xy", 2), 2u);
  EXPECT_EQ(*file->Size(), 12u);
  EXPECT_EQ(*file->Position(), 0u);

  char buffer[16];
  // The filler makes sure that zeros found in the gap came from the read and not from the buffer.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(*file->ReadAt(0, buffer, sizeof buffer), 12u);  // short at the end
  EXPECT_EQ(std::string(buffer, 12), std::string(10, '\0') + "xy");
  // Byte 11 is the last one, so one of the four bytes asked for is delivered.
  EXPECT_EQ(*file->ReadAt(11, buffer, 4), 1u);
  EXPECT_EQ(buffer[0], 'y');
  EXPECT_EQ(*file->ReadAt(12, buffer, 4), 0u);
  EXPECT_EQ(*file->ReadAt(1000, buffer, 4), 0u);
  EXPECT_EQ(*file->Position(), 0u);

  // Seeking past the end is allowed and does not grow the file. The write then puts its byte at
  // 20, which makes both the position and the size 21.
  ASSERT_TRUE(file->Seek(20));
  EXPECT_EQ(*file->Read(buffer, 4), 0u);  // past the end
  EXPECT_EQ(*file->Write("z", 1), 1u);
  EXPECT_EQ(*file->Position(), 21u);
  EXPECT_EQ(*file->Size(), 21u);
}

TEST_F(FileTest, SizesBeyondFourGigabytesAreExact) {
  FileResult<File> file = File::Open(Engine("big.bin"), OpenMode::kCreateNew);
  ASSERT_TRUE(file);
  // Cut to 32 bits this offset would become 1 GiB + 3, so a narrow type anywhere on the way shows
  // up as a wrong size or position.
  const std::uint64_t far = (std::uint64_t{5} << 30) + 3;  // a sparse file: no disk used
  EXPECT_EQ(*file->WriteAt(far, "q", 1), 1u);
  EXPECT_EQ(*file->Size(), far + 1);
  char c = 0;
  EXPECT_EQ(*file->ReadAt(far, &c, 1), 1u);
  EXPECT_EQ(c, 'q');
  ASSERT_TRUE(file->Seek(far));
  EXPECT_EQ(*file->Position(), far);
  // Both offsets lie beyond a signed 64-bit file offset. In the second call the end, 2^64 - 2 + 2,
  // would also wrap round to 0, so the range cannot be checked by its end alone.
  EXPECT_FALSE(file->Seek(~std::uint64_t{0}));
  EXPECT_FALSE(file->WriteAt(~std::uint64_t{0} - 1, "qq", 2));
}

TEST_F(FileTest, SetSizeCutsAndGrowsWithoutMovingThePosition) {
  temp_.Write("s.bin", "0123456789");
  FileResult<File> file = File::Open(Engine("s.bin"), OpenMode::kReadWrite);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Seek(8));
  // The position stays at 8 although the file now ends at 4.
  ASSERT_TRUE(file->SetSize(4));
  EXPECT_EQ(*file->Size(), 4u);
  EXPECT_EQ(*file->Position(), 8u);
  ASSERT_TRUE(file->SetSize(6));
  ASSERT_TRUE(file->Flush());
  // Bytes 4 and 5 come back as zeros, not as the old "45" that was cut off. The handle is still
  // open here, hence the flush first.
  EXPECT_EQ(Contents(temp_.path() / "s.bin"), std::string("0123") + std::string(2, '\0'));
}

TEST_F(FileTest, FailuresReportTheirKind) {
  std::filesystem::create_directory(temp_.path() / "folder");
  struct Case {
    std::string path;
    OpenMode mode;
    FileErrorKind kind;
  };
  // A missing parent folder and an unknown drive count as not found, like a missing file. A
  // trailing backslash still names the folder, and "FOLDER" collides with "folder" because names
  // match without regard to case.
  const Case cases[] = {
      {Engine("missing.txt"), OpenMode::kRead, FileErrorKind::kNotFound},
      {Engine("no\\such\\folder.txt"), OpenMode::kCreateAlways, FileErrorKind::kNotFound},
      {"Q:\\game\\a.arc", OpenMode::kRead, FileErrorKind::kNotFound},
      {Engine("folder"), OpenMode::kRead, FileErrorKind::kIsFolder},
      {Engine("folder\\"), OpenMode::kCreateAlways, FileErrorKind::kIsFolder},
      {Engine("FOLDER"), OpenMode::kCreateNew, FileErrorKind::kAlreadyExists},
  };
  for (const Case& c : cases) {
    FileResult<File> file = File::Open(c.path, c.mode);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error().kind, c.kind) << c.path;
    EXPECT_FALSE(file.error().Describe().empty());
  }
}

// A FIFO (and so a device) is no file: every mode refuses it at once rather than waiting for a
// peer, and a link planted under a name is refused by the mode that never follows one.
TEST_F(FileTest, OnlyRegularFilesOpenAndNoLinkModeRefusesLinks) {
  ASSERT_EQ(mkfifo((temp_.path() / "installer.arc").c_str(), 0600), 0);
  // Nothing ever opens the other end of the FIFO, so an open that waited for a peer would hang the
  // test here.
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kOpenAlways,
                              OpenMode::kCreateAlways, OpenMode::kAppend}) {
    FileResult<File> file = File::Open(Engine("installer.arc"), mode);
    EXPECT_FALSE(file) << static_cast<int>(mode);
  }
  EXPECT_FALSE(File::Open("\\dev\\null", OpenMode::kRead));

  std::ofstream(temp_.path() / "target.txt") << "keep";
  std::filesystem::create_symlink(temp_.path() / "target.txt", temp_.path() / "link.txt");
  // Following the link would have emptied target.txt, so its content is checked as well as the
  // refusal.
  EXPECT_FALSE(File::Open(Engine("link.txt"), OpenMode::kCreateAlwaysNoLink));
  EXPECT_EQ(Contents(temp_.path() / "target.txt"), "keep");
  EXPECT_TRUE(File::Open(Engine("fresh.txt"), OpenMode::kCreateAlwaysNoLink));
  EXPECT_TRUE(File::Open(Engine("link.txt"), OpenMode::kRead));  // other modes follow links
}

// Permissions do not stop root, so as root the open runs in a child that has become "nobody".
TEST_F(FileTest, UnreadableFileIsAccessDenied) {
  temp_.Write("secret.txt", "x");
  std::filesystem::permissions(temp_.path() / "secret.txt", std::filesystem::perms::none);
  auto open_is_denied = [&] {
    FileResult<File> file = File::Open(Engine("secret.txt"), OpenMode::kRead);
    return !file && file.error().kind == FileErrorKind::kAccessDenied &&
           file.error().system_code == EACCES;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(open_is_denied());
    return;
  }
  // Giving up root cannot be undone within a process, so a child does it and the test runner keeps
  // its rights.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. _exit skips
    // destructors and exit handlers, leaving the fixture and the test report to the parent. Status
    // 2 means that the switch failed, 1 that the open gave the wrong result.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(open_is_denied() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Several system errors share one kind, so system_code has to keep the exact one.
TEST(FileError, SystemErrorsMapToKinds) {
  const std::pair<int, FileErrorKind> cases[] = {
      {ENOENT, FileErrorKind::kNotFound},     {ENOTDIR, FileErrorKind::kNotFound},
      {EACCES, FileErrorKind::kAccessDenied}, {EPERM, FileErrorKind::kAccessDenied},
      {EROFS, FileErrorKind::kAccessDenied},  {EEXIST, FileErrorKind::kAlreadyExists},
      {EISDIR, FileErrorKind::kIsFolder},     {ENOTEMPTY, FileErrorKind::kNotEmpty},
      {ENOSPC, FileErrorKind::kNoSpace},      {EDQUOT, FileErrorKind::kNoSpace},
      {EIO, FileErrorKind::kOther},
  };
  for (const auto& [code, kind] : cases) {
    FileError error = FileError::FromErrno(code);
    EXPECT_EQ(error.kind, kind) << code;
    EXPECT_EQ(error.system_code, code);
  }
  EXPECT_NE(FileError::FromErrno(ENOENT).Describe().find("No such file"), std::string::npos);
}

TEST_F(FileTest, HandlesMoveAndClosedFilesRefuseWork) {
  temp_.Write("m.txt", "move");
  FileResult<File> opened = File::Open(Engine("m.txt"), OpenMode::kRead);
  ASSERT_TRUE(opened);
  File first = std::move(*opened);
  File second;
  EXPECT_FALSE(second.is_open());
  second = std::move(first);
  EXPECT_FALSE(first.is_open());  // a moved-from File is closed
  ASSERT_TRUE(second.is_open());
  char text[4];
  EXPECT_EQ(*second.Read(text, 4), 4u);

  EXPECT_TRUE(second.Close());
  // Closing a closed file succeeds and does nothing more.
  EXPECT_TRUE(second.Close());
  FileResult<std::size_t> read = second.Read(text, 4);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().system_code, EBADF);
  EXPECT_FALSE(second.Size());
}

TEST_F(FileTest, LastWriteTimeFollowsTheFileAndBreaksIntoCalendarFields) {
  temp_.Write("t.txt", "t");
  // 2001-02-03 04:05:06.789 UTC, a Saturday.
  const FileTime stamp = MakeFileTime(981173106, 789'000'000);
  ASSERT_TRUE(SetFileTimes(Engine("t.txt"), std::nullopt, stamp));
  FileResult<File> file = File::Open(Engine("t.txt"), OpenMode::kRead);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->LastWriteTime(), stamp);

  FileDateTime utc = ToUtcDateTime(stamp);
  EXPECT_EQ(utc.year, 2001);
  EXPECT_EQ(utc.month, 2);
  EXPECT_EQ(utc.day, 3);
  EXPECT_EQ(utc.hour, 4);
  EXPECT_EQ(utc.minute, 5);
  EXPECT_EQ(utc.second, 6);
  EXPECT_EQ(utc.millisecond, 789);
  // Days of the week count from Sunday as 0.
  EXPECT_EQ(utc.day_of_week, 6);

  testing::ScopedEnvironment environment;
  // In a POSIX TZ value the sign counts westwards, so "JST-9" is nine hours ahead of UTC and 04:05
  // becomes 13:05 on the same day.
  environment.Set("TZ", "JST-9");
  FileDateTime local = ToLocalDateTime(stamp);
  EXPECT_EQ(local.hour, 13);
  EXPECT_EQ(local.day, 3);

  // Before 1970 the fraction still counts forwards from the second.
  FileDateTime early = ToUtcDateTime(MakeFileTime(-1, 250'000'000));
  // One second before 1970 plus 0.25 s is 23:59:59.250 on the last day of 1969.
  EXPECT_EQ(early.year, 1969);
  EXPECT_EQ(early.second, 59);
  EXPECT_EQ(early.millisecond, 250);
}

TEST(FileTime, ClampsToTheRange) {
  // The unit is the nanosecond: 1 s and 5 ns make 1 000 000 005.
  EXPECT_EQ(MakeFileTime(1, 5), 1'000'000'005);
  // 2^62 seconds are far more nanoseconds than the type can hold, so the result stops at the limit
  // instead of wrapping round.
  EXPECT_EQ(MakeFileTime(std::int64_t{1} << 62, 0), std::numeric_limits<FileTime>::max());
  EXPECT_EQ(MakeFileTime(-(std::int64_t{1} << 62), 0), std::numeric_limits<FileTime>::min());
}

}  // namespace
}  // namespace kve::platform
