// The generated uninstall list from "uninst.lst" lines, read back by the list engine's reader,
// and the uninstall dialog driven by the responder over a temporary installation.
#include "companions/uninstaller/uninstall_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "companions/uninstaller/uninstall_list_engine.h"
#include "companions/uninstaller/uninstaller_app.h"
#include "companions/uninstaller/uninstaller_dialog.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/path.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

// The install folder holds a comma and quotes on purpose: each row naming it must be quoted with
// its inner quotes doubled, or the list reader would split it wrongly. Without user_data the
// optional folder stays unset, which stands for a system with no documents folder.
UninstallRowPaths Paths(bool user_data) {
  UninstallRowPaths paths;
  paths.install_folder = "\\games\\Quest, \"Gold\"";
  if (user_data) paths.user_data_folder = "\\home\\docs\\Quorvane\\Brindlecove";
  paths.installed_list = paths.install_folder + "\\uninst.lst";
  paths.generated_list = "\\run\\p1\\UnInst.uil";
  paths.uninstaller = "\\run\\p1\\uninstaller";
  paths.list_folder = "\\run\\p1";
  return paths;
}

// The rows every list ends with, after those of the entries and before the folders.
constexpr char kOwnRows[] =
    "0,\"\\games\\Quest, \"\"Gold\"\"\\uninst.lst\"\r\n"
    "0,\"\\run\\p1\\UnInst.uil\"\r\n"
    "1,\"\\run\\p1\\uninstaller\"\r\n"
    "1,\"\\run\\p1\"\r\n";
// An open prefix: it ends inside the quoted field, and Row adds the name, the closing quote and
// the line end. A name that itself contains quotes must be passed to Row already doubled.
constexpr char kInstall[] = "0,\"\\games\\Quest, \"\"Gold\"\"\\";
constexpr char kUser[] = "0,\"\\home\\docs\\Quorvane\\Brindlecove\\";
// The inner folder comes before its parent, since a file row removes a folder only when it is
// empty; the other way round the parent would still hold a folder when its turn came.
constexpr char kUserTail[] =
    "0,\"\\home\\docs\\Quorvane\\Brindlecove\"\r\n"
    "0,\"\\home\\docs\\Quorvane\"\r\n";
constexpr char kInstallTail[] = "0,\"\\games\\Quest, \"\"Gold\"\"\"\r\n";

// Also checks that generation reports 0, so a case that fails there shows up apart from a mismatch
// in the text.
std::string Generate(bool keep, const std::string& list, bool user_data = true) {
  std::string out;
  EXPECT_EQ(WriteUninstallRows(keep, list, out, Paths(user_data)), 0u);
  return out;
}

std::string Row(const char* folder, const std::string& name) {
  return std::string(folder) + name + "\"\r\n";
}

// Each list entry yields a row under the installation. An "@" entry is user data: left out while
// keep is true, otherwise written for both the installation and the user-data folder. A "!" in
// front has it written in both places even when kept. "$" marks a folder, held back until after
// the program's own rows and then written in reverse, so that a folder listed after its parent is
// removed before it.
TEST(UninstallInfoTest, EntriesBecomeRowsInTheirOrder) {
  const std::string user_tail = std::string(kOwnRows) + kUserTail + kInstallTail;
  struct Case {
    const char* what;
    bool keep;
    std::string list;
    std::string expected;
  };
  // In the folder case "$one", "$two" and "@$saves" come out as saves, two, one under the
  // installation, then saves under the user data. In the case of names that leave, a parent step,
  // a leading slash or backslash, a colon, an empty part and a lone dot each drop their line,
  // while "ok" after them still gets its row. A line of 1023 bytes is kept and one of 1024 is
  // dropped whole, not cut.
  const std::vector<Case> cases = {
      {"files", true, "a.exe\ndata\\b.arc\n",
       Row(kInstall, "a.exe") + Row(kInstall, "data\\b.arc") + user_tail},
      {"kept user data", true, "@save.dat\n!@forced.dat\n",
       Row(kInstall, "forced.dat") + Row(kUser, "forced.dat") + user_tail},
      {"user data removed", false, "@save.dat\n",
       Row(kInstall, "save.dat") + Row(kUser, "save.dat") + user_tail},
      {"folders last and reversed", false, "$one\nx\n$two\n@$saves\n",
       Row(kInstall, "x") + kOwnRows + Row(kInstall, "saves") + Row(kInstall, "two") +
           Row(kInstall, "one") + Row(kUser, "saves") + kUserTail + kInstallTail},
      {"a quote in a name", true, "say \"hi\".txt\n",
       Row(kInstall, "say \"\"hi\"\".txt") + user_tail},
      {"Shift-JIS", true, "\x83\x5a\x81\x5b\x83\x75.dat\n",
       Row(kInstall, "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.dat") + user_tail},
      {"names that leave", true,
       "..\\up\n/etc/passwd\n\\abs\nc:x\na\\..\\b\na\\\\b\n.\nok\n\n\0after nul\n",
       Row(kInstall, "ok") + user_tail},
      {"an over-long line", true, std::string(1024, 'x') + "\n" + std::string(1023, 'y') + "\n",
       Row(kInstall, std::string(1023, 'y')) + user_tail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Generate(c.keep, c.list), "@DELFILE\r\n" + c.expected) << c.what;
  }
  // Line ends do not matter; without a documents folder there are no user-data rows.
  EXPECT_EQ(Generate(false, "a\r\n@b\r\n"), Generate(false, "a\n@b\n"));
  // The "@" entry still gets its installation row; just the second row and the user-data folders
  // at the end fall away.
  EXPECT_EQ(Generate(false, "@b\n", false),
            "@DELFILE\r\n" + Row(kInstall, "b") + kOwnRows + kInstallTail);
}

// Writer and reader must agree on quoting: the commas and quotes in these names come back
// unchanged. The folder "f," appears after the program's own four paths because folders are held
// back.
TEST(UninstallInfoTest, TheListReaderGetsBackEveryPathWritten) {
  const std::string text = Generate(false, "a,b\n\"q\"\n$f,\n@u\n");
  std::vector<CsvRow> rows = SplitCsvText(text);
  std::vector<std::string> paths;
  for (const CsvRow& row : rows) {
    // Skips the section heading, which has a single field; a row for a path has two, the 0 or 1
    // and the path.
    if (row.size() == 2) paths.push_back(row[1]);
  }
  const std::string folder = "\\games\\Quest, \"Gold\"";
  const std::string user = "\\home\\docs\\Quorvane\\Brindlecove";
  EXPECT_EQ(paths, (std::vector<std::string>{
                       folder + "\\a,b", folder + "\\\"q\"", folder + "\\u", user + "\\u",
                       folder + "\\uninst.lst", "\\run\\p1\\UnInst.uil", "\\run\\p1\\uninstaller",
                       "\\run\\p1", folder + "\\f,", user, "\\home\\docs\\Quorvane", folder}));
}

// Everything after the first CR or LF goes, not just a trailing break: "a\rb\n" becomes "a".
TEST(UninstallInfoTest, StripLineEndCutsAtTheFirstBreak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc\r\n", "abc"}, {"abc\n", "abc"}, {"a\rb\n", "a"}, {"", ""}, {"plain", "plain"}};
  // Bound by value because StripLineEnd changes its argument in place and the table is const.
  for (auto [line, expected] : cases) {
    StripLineEnd(line);
    EXPECT_EQ(line, expected);
  }
}

// Random "uninst.lst" bytes: every row read back names one of the program's own paths, or a
// path below the installation or user-data folder that stays there.
TEST(UninstallInfoTest, NoRowFromRandomListsLeavesItsFolder) {
  const UninstallRowPaths paths = Paths(true);
  // Paths a row may name exactly. The parent of the user-data folder is among them because it has
  // a row of its own, although it lies outside both folders checked below.
  const std::vector<std::string> own = {
      paths.installed_list, paths.generated_list,    paths.uninstaller,       paths.list_folder,
      paths.install_folder, *paths.user_data_folder, "\\home\\docs\\Quorvane"};
  // The pieces are the characters with a meaning in the list or in a path. The byte 0x83 followed
  // by 0x5C is one Shift-JIS character, so that backslash byte must not be taken for a separator.
  std::vector<std::string> pieces = {"a", "..", ".", "\\", "/",  ":", "\"",   ",",
                                     "@", "$",  "!", "\n", "\r", " ", "\x83", "\x5c"};
  // Built by count, since the literal "\0" would convert to an empty string.
  pieces.emplace_back(1, '\0');
  // A fixed seed gives the same 2000 lists on each run, so a failure can be repeated.
  std::mt19937 random(66);
  for (int round = 0; round < 2000; ++round) {
    std::string list;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) list += pieces[random() % pieces.size()];
    std::string out;
    // Even rounds keep the user data and odd rounds remove it, so both ways are covered.
    ASSERT_EQ(WriteUninstallRows(round % 2 == 0, list, out, paths), 0u);
    for (const CsvRow& row : SplitCsvText(out)) {
      if (row.size() == 1) {
        EXPECT_TRUE(row[0] == "@DELFILE" || row[0].empty()) << row[0];
        continue;
      }
      ASSERT_EQ(row.size(), 2u) << list;
      const std::string& path = row[1];
      if (std::find(own.begin(), own.end(), path) != own.end()) continue;
      std::string_view rest;
      for (const std::string* folder : {&paths.install_folder, &*paths.user_data_folder}) {
        // The added backslash keeps a sibling whose name merely begins like the folder from
        // matching. If neither folder matches, rest stays empty and the assertion below reports
        // the path.
        if (path.starts_with(*folder + "\\"))
          rest = std::string_view(path).substr(folder->size() + 1);
      }
      ASSERT_FALSE(rest.empty()) << path;
      EXPECT_EQ(rest.find(':'), std::string_view::npos) << path;
      // The bound is <= so that a trailing separator is caught: for "a\" the first part is "a",
      // then start is 2, the size of rest, and the empty last part fails the check.
      for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        EXPECT_TRUE(part != "." && part != ".." && !part.empty()) << path;
        start = end + 1;
      }
    }
  }
}

// The dialog over a temporary installation and documents folder, its list folder private.
class UninstallerDialogTest : public ::testing::Test {
 protected:
  // HOME and the configuration folder point into the temporary root before a dialog runs, so the
  // documents folder found there is the one made here. The dialogs are set to scripted driving, so
  // no person has to answer them.
  void SetUp() override {
    LoadUninstallerTexts();
    environment_.Set("HOME", (root_.path() / "home").string());
    environment_.Set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    environment_.Set("LC_ALL", "C");
    platform::SetDialogDriving(platform::DialogDriving::kScripted);
    install_ = root_.path() / "games" / "Quest";
    user_ = root_.path() / "home" / "Documents" / "Quorvane" / "Brindlecove";
    list_folder_ = root_.path() / "private";
    fs::create_directories(list_folder_);
    root_.Write("games/Quest/quest.exe", "program");
    root_.Write("games/Quest/save.dat", "save");
    root_.Write("games/Quest/data/part.arc", "part");
    root_.Write("home/Documents/Quorvane/Brindlecove/save.dat", "save");
    root_.Write("outside/keep.txt", "keep");
    fs::create_directory_symlink(root_.path() / "outside", install_ / "data" / "link");
    // The list names a link to a folder outside the installation and ends with "$data", which can
    // go only once the file and the link inside it are gone.
    root_.Write("games/Quest/uninst.lst",
                std::string("quest.exe\n@save.dat\ndata\\part.arc\ndata\\link\n$data\n"));
  }
  // The responders and the driving mode are set through free functions and outlive the fixture, so
  // they are put back for the tests that follow.
  void TearDown() override {
    platform::SetDialogResponder({});
    platform::SetBusyDialogResponder({});
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
  }

  // Sets the three folders by hand before DoModal, so the dialog works on the temporary tree, and
  // returns the control id that closed it.
  int Run() {
    CUnInstallerDlg dialog;
    dialog.SetInstallFolder(install_.string());
    dialog.SetModulePath((list_folder_ / "uninstaller").string());
    dialog.SetListFolder(list_folder_.string());
    return dialog.DoModal();
  }

  testing::TempFolder root_;
  testing::ScopedEnvironment environment_;
  fs::path install_;
  fs::path user_;
  fs::path list_folder_;
};

// No responder is set, so the scripted dialog is accepted with its box as it first stands, which
// is checked. The kept "@save.dat" leaves the installation folder non-empty, so that folder stays
// too.
TEST_F(UninstallerDialogTest, OkKeepsTheUserDataWhileTheBoxIsChecked) {
  Run();
  EXPECT_FALSE(fs::exists(install_ / "quest.exe"));
  EXPECT_FALSE(fs::exists(install_ / "data"));
  EXPECT_TRUE(fs::exists(install_ / "save.dat"));
  EXPECT_TRUE(fs::exists(user_ / "save.dat"));
  // The link went as a file; what it pointed at stays.
  EXPECT_TRUE(fs::exists(root_.path() / "outside" / "keep.txt"));
  EXPECT_FALSE(fs::exists(list_folder_ / kGeneratedListName));
}

TEST_F(UninstallerDialogTest, OkWithTheBoxClearedRemovesEverything) {
  // The box starts checked, so one click clears it; Enter then accepts the dialog.
  platform::SetDialogResponder([](platform::DialogUser& user) {
    user.Click(kKeepUserDataControl);
    user.PressEnter();
  });
  Run();
  EXPECT_FALSE(fs::exists(install_));
  // With the user data gone the folder above it is empty as well, and its own row removes it.
  EXPECT_FALSE(fs::exists(root_.path() / "home" / "Documents" / "Quorvane"));
  EXPECT_TRUE(fs::exists(root_.path() / "outside" / "keep.txt"));
}

// Without "uninst.lst" no list can be generated, and the dialog must stop there instead of
// deleting from a partial one.
TEST_F(UninstallerDialogTest, AFailedGenerationDeletesNothing) {
  fs::remove(install_ / "uninst.lst");
  Run();
  EXPECT_TRUE(fs::exists(install_ / "quest.exe"));
  EXPECT_TRUE(fs::exists(user_ / "save.dat"));
}

TEST_F(UninstallerDialogTest, CancelWhileRunningReturns) {
  for (int i = 0; i < 200; ++i) root_.Write("games/Quest/f" + std::to_string(i), "x");
  std::string list;
  for (int i = 0; i < 200; ++i) list += "f" + std::to_string(i) + "\n";
  root_.Write("games/Quest/uninst.lst", list);
  // This responder acts on the dialog while the deletion is running, and the 200 files give that
  // run some length. What is checked is the returned control, not how many files are left.
  platform::SetBusyDialogResponder([](platform::DialogUser& user) { user.Click(kCancelControl); });
  EXPECT_EQ(Run(), kCancelControl);
}

}  // namespace
}  // namespace kve
