// A folder opened below a folder without following links: links on the way are refused, and
// what is created, linked, renamed or removed in it stays in it.
#include "platform/files/open_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files/path.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OpenFolderTest, LinksOnTheWayAndBadNamesAreRefused) {
  kve::testing::TempFolder base;
  kve::testing::TempFolder outside;
  fs::create_directories(base.path() / "a" / "b");
  fs::create_directory_symlink(outside.path(), base.path() / "a" / "link");
  base.Write("a/file", "x");
  const std::string engine = PosixToEnginePath(base.path().string());
  struct Case {
    const char* below;
    bool opens;
    FileErrorKind kind;
  } cases[] = {
      {"", true, FileErrorKind::kOther},
      {"a\\b", true, FileErrorKind::kOther},
      {"a/b/", true, FileErrorKind::kOther},
      {"a\\link", false, FileErrorKind::kAccessDenied},
      {"a\\link\\deeper", false, FileErrorKind::kAccessDenied},
      {"a\\..\\a", false, FileErrorKind::kAccessDenied},
      {"a\\.\\b", false, FileErrorKind::kAccessDenied},
      {"a\\\\b", false, FileErrorKind::kAccessDenied},
      {"a\\missing", false, FileErrorKind::kNotFound},
      {"a\\file", false, FileErrorKind::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    FileResult<OpenFolder> folder = OpenFolder::Open(engine, c.below);
    EXPECT_EQ(folder.ok(), c.opens);
    if (!folder.ok()) {
      EXPECT_EQ(folder.error().kind, c.kind);
    }
  }
}

TEST(OpenFolderTest, FilesAreMadeNamedAndReplacedInTheFolder) {
  kve::testing::TempFolder base;
  kve::testing::TempFolder outside;
  outside.Write("target", "outside");
  fs::create_directories(base.path() / "f");
  fs::create_symlink(outside.path() / "target", base.path() / "f" / "link");
  FileResult<OpenFolder> folder = OpenFolder::Open(PosixToEnginePath(base.path().string()), "f");
  ASSERT_TRUE(folder);

  // An unnamed file gets its name only when asked.
  FileResult<File> unnamed = folder->CreateUnnamed();
  ASSERT_TRUE(unnamed);
  ASSERT_TRUE(unnamed->Write("new", 3));
  StartWriteOut(*unnamed);  // only a hint to the disk: it neither names nor changes the file
  EXPECT_FALSE(fs::exists(base.path() / "f" / "made"));
  ASSERT_TRUE(folder->NameUnnamed(*unnamed, "made"));
  EXPECT_EQ(folder->NameUnnamed(*unnamed, "made").error().kind, FileErrorKind::kAlreadyExists);
  EXPECT_EQ(Read(base.path() / "f" / "made"), "new");

  // The link is seen as a link, opened for reading never, linked and removed as itself.
  EXPECT_EQ(folder->Status("link")->kind, NameKind::kLink);
  EXPECT_EQ(folder->Status("none")->kind, NameKind::kMissing);
  EXPECT_EQ(folder->OpenForRead("link").error().kind, FileErrorKind::kAccessDenied);
  EXPECT_EQ(folder->CreateNew("link").error().kind, FileErrorKind::kAlreadyExists);
  ASSERT_TRUE(folder->Link("link", "kept"));
  EXPECT_TRUE(fs::is_symlink(base.path() / "f" / "kept"));
  ASSERT_TRUE(folder->Rename("made", "link"));
  EXPECT_EQ(Read(base.path() / "f" / "link"), "new");
  EXPECT_EQ(Read(outside.path() / "target"), "outside");
  ASSERT_TRUE(folder->Remove("kept"));
  EXPECT_TRUE(fs::exists(outside.path() / "target"));

  // Names are single components.
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder->Remove(name).error().kind, FileErrorKind::kAccessDenied);
    EXPECT_EQ(folder->CreateNew(name).error().kind, FileErrorKind::kAccessDenied);
  }
}

}  // namespace
}  // namespace kve::platform
