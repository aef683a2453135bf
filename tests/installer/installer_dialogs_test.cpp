// The installer's dialogs played by the scripted responder: the folder dialog's checks and
// warnings, Browse, the size dialog's choices, and the dialog form of the installation with its
// progress dialog, Cancel and rollback.
#include "installer/installer_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/files/file_dialogs.h"
#include "installer/install_paths.h"
#include "installer/run_installer.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/drives.h"
#include "platform/files/path.h"
#include "tests/installer/installer_test_support.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::InstallMedia;
using testing::PartBytes;
using testing::ReadBytes;

// Plays the installer's dialogs without a person at the screen. The fixture switches dialogs to
// scripted driving, and a test sets a responder that types and clicks by control number before it
// calls the dialog function, then checks the result and the message boxes recorded by
// InstallMedia. The progress dialog has its own busy responder. These hooks belong to the process
// and often refer to a test's locals, so TearDown removes them, even after a failed ASSERT has
// left the test early.
class InstallerDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDialogDriving(platform::DialogDriving::kScripted); }
  void TearDown() override {
    platform::SetDialogResponder({});
    platform::SetBusyDialogResponder({});
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
    SetPathDriveTypeQuery({});
    SetFileDialogs(nullptr);
  }
  InstallMedia media;  // message boxes answered and recorded
};

TEST_F(InstallerDialogsTest, FolderDialogChecksTheChosenFolder) {
  testing::TempFolder root;
  std::ofstream(root.path() / "file") << "x";
  ASSERT_TRUE(platform::SetDrive('T', root.path().string(), platform::DriveType::kFixed));
  const std::string linux_folder = (root.path() / "Games" / "Quest").string();
  // The last case is well formed and on a fixed drive. It is refused because no folder can be made
  // below a plain file.
  struct Case {
    const char* what;
    std::string typed;
    bool fixed;
    std::int32_t result;
    std::string folder;
    std::string warning;
  } cases[] = {
      {"a new folder", linux_folder, true, 1, platform::PosixToEnginePath(linux_folder), ""},
      {"a bare drive gets the sub-folder", "T:\\", true, 1, "T:\\Quest", ""},
      {"relative", "Games/Quest", true, 0, "", "An illegal path was selected."},
      {"too long", "/" + std::string(701, 'a'), true, 0, "", "An illegal path was selected."},
      {"not fixed", linux_folder, false, 0, "", "Please choose a stationary harddrive."},
      {"below a file", (root.path() / "file" / "x").string(), true, 0, "",
       "An illegal path was selected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPathDriveTypeQuery([&c](std::string_view) {
      return c.fixed ? platform::DriveType::kFixed : platform::DriveType::kRemovable;
    });
    // The fixture's record of boxes grows from case to case, so each case compares with the count
    // it started from.
    const std::size_t boxes = media.Boxes().size();
    // Control 1000 is the folder edit, 1003 the desktop shortcut check and 1004 Next. The dialog
    // opens with the programs check set and the desktop check clear, so one click on 1003 leaves
    // both set.
    platform::SetDialogResponder([&c](platform::DialogUser& user) {
      user.Type(1000, c.typed);
      user.Click(1003);
      user.Click(1004);
    });
    InstallFolderChoice choice;
    EXPECT_EQ(ShowInstallFolderDialog(choice, true, std::nullopt, 1, 0, "Quest", std::nullopt),
              c.result);
    EXPECT_EQ(choice.folder, c.folder);
    if (c.result == 1) {
      EXPECT_EQ(choice.programs_shortcut, 1u);
      EXPECT_EQ(choice.desktop_shortcut, 1u);
    }
    const std::vector<std::string> shown = media.Boxes();
    if (c.warning.empty()) {
      EXPECT_EQ(shown.size(), boxes);
    } else {
      ASSERT_EQ(shown.size(), boxes + 1);
      EXPECT_EQ(shown.back(), c.warning);
    }
    // The trial folders are gone again.
    EXPECT_FALSE(fs::exists(root.path() / "Games"));
    EXPECT_FALSE(fs::exists(root.path() / "Quest"));
  }
  platform::ResetDriveFolders();
}

TEST_F(InstallerDialogsTest, FolderDialogWithoutAFolderOnlyTakesTheChecks) {
  platform::SetDialogResponder([](platform::DialogUser& user) {
    user.Type(1000, "/somewhere");
    user.Click(1001);  // disabled
    user.Click(1002);
    user.Click(1004);
  });
  InstallFolderChoice choice;
  // With false as the second argument the typed folder and the Browse click have no effect, and
  // the choice comes back without a folder. The checks open as 0 and 1, and the click on 1002 sets
  // the first.
  EXPECT_EQ(ShowInstallFolderDialog(choice, false, "\\opt\\Game", 0, 1, "Quest", "Install"), 1);
  EXPECT_EQ(choice.folder, "");
  EXPECT_EQ(choice.programs_shortcut, 1u);
  EXPECT_EQ(choice.desktop_shortcut, 1u);
  EXPECT_TRUE(media.Boxes().empty());
}

TEST_F(InstallerDialogsTest, BrowseFillsTheFolderOrWarns) {
  testing::TempFolder root;
  // This form ends in a backslash, so the expected folder is the chosen one with Quest put
  // straight after it.
  const std::string chosen = platform::PosixToEngineFolder(root.path().string());
  struct Case {
    const char* what;
    std::string answer;
    bool fixed;
    std::string folder;
    std::string warning;
  } cases[] = {
      {"chosen", chosen, true, chosen + "Quest", ""},
      {"invalid", "relative\\", true, "", "An illegal path was selected."},
      {"not fixed", chosen, false, "", "Non-stationary device was selected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFileDialogs pickers;
    pickers.AddAnswer(c.answer);
    SetFileDialogs(&pickers);
    SetPathDriveTypeQuery([&c](std::string_view) {
      return c.fixed ? platform::DriveType::kFixed : platform::DriveType::kRemovable;
    });
    platform::SetDialogResponder([](platform::DialogUser& user) {
      user.Click(1001);
      user.Click(1004);
    });
    const std::size_t boxes = media.Boxes().size();
    InstallFolderChoice choice;
    const std::int32_t result =
        ShowInstallFolderDialog(choice, true, std::nullopt, 0, 0, "Quest", std::nullopt);
    EXPECT_EQ(choice.folder, c.folder);
    if (c.warning.empty()) {
      EXPECT_EQ(result, 1);
    } else {
      // Browse warns, and Next then finds the edit still empty.
      ASSERT_GT(media.Boxes().size(), boxes);
      // The first new box is the one from Browse. Next may add its own after it, so just this one
      // is compared.
      EXPECT_EQ(media.Boxes()[boxes], c.warning);
    }
    ASSERT_EQ(pickers.requests().size(), 1u);
    EXPECT_EQ(pickers.requests()[0].title, "PLEASESELECTTHEFOLDER");
    // The pickers end with this round of the loop, so the pointer to them is taken back first.
    SetFileDialogs(nullptr);
  }
}

TEST_F(InstallerDialogsTest, SizeDialogChoices) {
  // Without a minimum size the dialog is form 109, with one it is form 110. Results are 0 for
  // minimum, 1 standard, 2 maximum, 3 back and -1 for cancel or close. By these cases the number
  // under disabled works differently for each choice: 2 takes maximum away, while the minimum
  // button ignores clicks at 0 and accepts them at 1. A click on a disabled button changes
  // nothing, so the choice already checked is returned.
  struct Case {
    const char* what;
    bool minimum;
    std::uint32_t disabled;
    std::uint32_t back;
    std::vector<int> clicks;
    std::int32_t result;
  } cases[] = {
      {"109, nothing disabled, maximum checked", false, 0, 0, {1011}, 2},
      {"109, maximum disabled, standard checked", false, 2, 0, {1009, 1011}, 1},
      {"109, standard chosen", false, 0, 0, {1008, 1011}, 1},
      {"110, minimum disabled", true, 0, 0, {1007, 1011}, 2},
      {"110, minimum chosen", true, 1, 0, {1007, 1011}, 0},
      {"back", true, 1, 1, {1010}, 3},
      {"cancel", false, 0, 1, {1012}, -1},
      {"closed", false, 0, 1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetDialogResponder([&c](platform::DialogUser& user) {
      for (int id : c.clicks) user.Click(id);
      if (c.clicks.empty()) user.Close();
    });
    const std::optional<std::string> minimum =
        c.minimum ? std::optional<std::string>("100 MB") : std::nullopt;
    EXPECT_EQ(
        ShowInstallConfigurationDialog("Choose", minimum, "300 MB", "900 MB", c.disabled, c.back),
        c.result);
  }
}

TEST_F(InstallerDialogsTest, DialogFormInstallsOrRollsBack) {
  struct Case {
    const char* what;
    bool cancel;
    bool uninstaller;
    std::int32_t result;
  } cases[] = {
      {"installed", false, false, 1},
      {"cancelled and quit", true, false, 0},
      {"registration not there", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has media and a target folder of its own, so files from the installed case cannot
    // hide a missing rollback in the next.
    InstallMedia own;
    own.AddPart("a.arc", PartBytes(300000, 1));
    own.AddPart("b.arc", PartBytes(5000, 2));
    InstallationRequest request = own.Request({"a.arc", "b.arc"});
    request.cancel_button = 1;
    // Registration fails in this case, and the target must then be removed although nobody
    // cancelled.
    if (c.uninstaller) request.uninstaller = "uninstaller";
    int messages = 0;
    platform::SetBusyDialogResponder([&](platform::DialogUser& user) {
      // Cancel is clicked at the first call alone. The quit question it raises is answered with 6,
      // Yes.
      if (c.cancel && ++messages == 1) user.Click(1016);
    });
    own.Answer({6});
    // The dialog form returns 1 for success and 0 for failure, unlike the procedure, which pushes
    // 0 for success.
    EXPECT_EQ(RunInstaller(request), c.result);
    if (c.result == 1) {
      EXPECT_EQ(ReadBytes(own.Target() / "a.arc"), PartBytes(300000, 1));
      EXPECT_EQ(ReadBytes(own.Target() / "b.arc"), PartBytes(5000, 2));
    } else {
      EXPECT_FALSE(fs::exists(own.Target()));
    }
    if (c.cancel) {
      ASSERT_FALSE(own.Boxes().empty());
      EXPECT_EQ(own.Boxes()[0], "AREYOUSUREYOUWANTTOQUIT");
    }
  }
}

}  // namespace
}  // namespace kve
