/*
 * Checks where each special folder is found, using a made-up home so that the real user's settings
 * play no part. Sources are tried in layers: an absolute XDG variable or a user-dirs.dirs entry
 * decides, and otherwise a default below HOME is used. Results come back in engine form, with
 * backslashes and a trailing one. The runtime folder differs from the rest in that the lookup also
 * creates its fallback folder and checks its permissions.
 */
#include "platform/files/special_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/path.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

namespace fs = std::filesystem;

// A fake home in a temp folder with every XDG variable cleared.
class SpecialFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_.path().string() + "/home";
    fs::create_directory(home_);
    environment_.Set("HOME", home_);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      // Variables inherited from the session running the tests would otherwise override the
      // defaults below HOME.
      environment_.Unset(name);
    }
    // The shared runtime fallback is made below TMPDIR, so this keeps it inside the test's own
    // folder.
    environment_.Set("TMPDIR", temp_.path().string());
  }

  // Turns an error into text, so a failed lookup shows its reason in the comparison instead of
  // dereferencing an empty result.
  std::string Folder(SpecialFolder which) {
    FileResult<std::string> folder = GetSpecialFolder(which);
    return folder ? *folder : "error: " + folder.error().Describe();
  }

  // Builds the expected form of a path below the fake home, such as "/.config".
  std::string EngineHome(std::string_view below) {
    return PosixToEngineFolder(home_ + std::string(below));
  }

  testing::TempFolder temp_;
  testing::ScopedEnvironment environment_;
  std::string home_;
};

TEST_F(SpecialFoldersTest, DefaultsLieBelowHome) {
  const std::pair<SpecialFolder, const char*> cases[] = {
      {SpecialFolder::kDocuments, "/Documents"},
      {SpecialFolder::kDesktop, "/Desktop"},
      {SpecialFolder::kProgramsMenu, "/.local/share/applications"},
      {SpecialFolder::kProgramFiles, "/.local/share"},
      {SpecialFolder::kWindows, "/.local/share/kve/windows"},
      {SpecialFolder::kConfig, "/.config"},
  };
  for (const auto& [which, below] : cases) EXPECT_EQ(Folder(which), EngineHome(below)) << below;
}

TEST_F(SpecialFoldersTest, XdgBaseVariablesMoveTheFoldersWhenAbsolute) {
  environment_.Set("XDG_DATA_HOME", "/srv/data");
  environment_.Set("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(Folder(SpecialFolder::kProgramFiles), "\\srv\\data\\");
  EXPECT_EQ(Folder(SpecialFolder::kProgramsMenu), "\\srv\\data\\applications\\");
  EXPECT_EQ(Folder(SpecialFolder::kWindows), "\\srv\\data\\kve\\windows\\");
  EXPECT_EQ(Folder(SpecialFolder::kConfig), "\\srv\\config\\");

  // A relative value counts as unset: the result is the default below HOME, not a path joined to
  // the current folder.
  environment_.Set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(Folder(SpecialFolder::kProgramFiles), EngineHome("/.local/share"));
}

TEST_F(SpecialFoldersTest, UserDirsFileNamesDocumentsAndDesktop) {
  const std::string config = temp_.path().string() + "/config";
  environment_.Set("XDG_CONFIG_HOME", config);
  temp_.Write("config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"/srv/文書 \\\"A\\\"\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  EXPECT_EQ(Folder(SpecialFolder::kDesktop), EngineHome("/Schreibtisch"));
  // In the file the quotes are escaped as \"A\"; the parsed path holds them without backslashes.
  EXPECT_EQ(Folder(SpecialFolder::kDocuments), "\\srv\\文書 \"A\"\\");

  // A value that is no absolute path is ignored, and the last line with a key counts.
  temp_.Write("config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Old\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n"
              "XDG_DOCUMENTS_DIR=\"Documents\"\n");
  // The rewritten file takes effect at once, so the lookup must not keep the earlier entries.
  EXPECT_EQ(Folder(SpecialFolder::kDesktop), EngineHome("/Arbeitsfläche"));
  EXPECT_EQ(Folder(SpecialFolder::kDocuments), EngineHome("/Documents"));
}

TEST_F(SpecialFoldersTest, RuntimeFolderIsPrivate) {
  environment_.Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(Folder(SpecialFolder::kRuntime), "\\run\\user\\1000\\");

  environment_.Unset("XDG_RUNTIME_DIR");
  const fs::path fallback = temp_.path() / ("kve-runtime-" + std::to_string(getuid()));
  // With the variable gone, a folder named after the user id is used, so users sharing one TMPDIR
  // get different names.
  EXPECT_EQ(Folder(SpecialFolder::kRuntime), PosixToEngineFolder(fallback.string()));
  struct stat status;
  ASSERT_EQ(stat(fallback.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // The second lookup finds the folder already there and must accept it, since its mode is still
  // 0700.
  EXPECT_EQ(Folder(SpecialFolder::kRuntime), PosixToEngineFolder(fallback.string()));

  // A folder of that name that others may enter (another user may have made it first) is not
  // used: a private one in the user's cache folder is.
  ASSERT_EQ(chmod(fallback.c_str(), 0755), 0);
  const fs::path cache = fs::path(home_) / ".cache" / "kve-runtime";
  EXPECT_EQ(Folder(SpecialFolder::kRuntime), PosixToEngineFolder(cache.string()));
  ASSERT_EQ(stat(cache.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // When neither can be had, there is no runtime folder.
  ASSERT_EQ(chmod(cache.c_str(), 0755), 0);
  // Both candidates now have mode 0755. The lookup neither tightens them nor uses them, but
  // returns an error.
  FileResult<std::string> refused = GetSpecialFolder(SpecialFolder::kRuntime);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FileErrorKind::kAccessDenied);
}

}  // namespace
}  // namespace kve::platform
