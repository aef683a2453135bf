// What an installation leaves behind: the uninstall list with its merge rules, the installed
// uninstaller with its registry entry, the recorded folder, the shortcuts, and the launcher
// script's services that extend, read and remove them, on fixture trees and a private registry.
#include "installer/registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/files/drive_services.h"
#include "installer/install_paths.h"
#include "installer/shortcuts.h"
#include "installer/uninstall_list.h"
#include "installer/uninstall_services.h"
#include "platform/files/desktop_entry.h"
#include "platform/files/path.h"
#include "platform/system/registry.h"
#include "tests/installer/installer_test_support.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using testing::InstallMedia;
using testing::ReadBytes;
using namespace std::string_literals;

// Makes the parent folders first, because an ofstream cannot create them and would fail without a
// sign. An existing file is replaced whole.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Engine(const fs::path& path) { return platform::PosixToEnginePath(path.string()); }

class RegistrationTest : public ::testing::Test {
 protected:
  // Points the home and XDG folders at a temporary folder before anything is installed, so that
  // what a test writes below them stays out of the real user's home. The install context is
  // process-wide, so its file list is emptied here and again in the destructor; otherwise one
  // test's installed files would reach the next.
  RegistrationTest() {
    environment_.Set("HOME", home_.path().string());
    environment_.Set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    environment_.Set("XDG_DATA_HOME", (home_.path() / "data").string());
    fs::create_directories(media_.Target());
    InstallContext& context = Context();
    context.target_folder = Engine(media_.Target());
    context.relative_data_folder = GetDataFolderRoot().relative;
    ClearInstalledFileList(context);
  }
  ~RegistrationTest() override { ClearInstalledFileList(Context()); }

  static InstallContext& Context() { return GetInstallContext(); }
  fs::path Target() const { return media_.Target(); }
  // A list that does not exist reads as an empty string, so comparisons with it fail normally
  // instead of throwing.
  std::string List() const { return ReadBytes(Target() / "uninst.lst"); }
  void Installed(const std::string& name) { AddInstalledFile(Context(), name, Engine(Target())); }

  // Members are destroyed in reverse order: the environment first, then the home folder it points
  // to, and the medium with its message box responder last.
  InstallMedia media_;
  testing::TempFolder home_;
  testing::ScopedEnvironment environment_;
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The entries each list from WriteUninstallList starts with in these cases. The first is the
// program name passed in, "Uninstaller.exe", in lower case.
const std::string kHead = "uninstaller.exe\nuninst.lst\n@kveerror.txt\n@kve.gdb\n";

// Runs WriteUninstallList on a table of inputs and compares the complete file. After the head come
// the save slots with "@", then the file entries, then the folders with "$", everything in lower
// case.
TEST_F(RegistrationTest, UninstallListsFollowTheirGoldenTexts) {
  struct Case {
    const char* what;
    std::uint32_t slots;
    std::optional<std::string> format;
    std::vector<std::string> folders;
    std::optional<std::string> old;
    std::vector<std::string> parts;
    std::string expected;
  };
  // In the merge case, old lines that repeat the head or a slot vanish, and "Old.arc" stays single
  // although it is also installed. Old files come first, then new parts with the newest first:
  // movie.arc before data.arc. Given folders precede old ones. The limit is 779 bytes, counted
  // after conversion to UTF-8: 300 Shift-JIS characters take only 600 bytes in the old file but
  // 900 in UTF-8 and are dropped, while 200 take 600 and stay.
  const std::vector<Case> cases = {
      {"no slots", 0, std::nullopt, {}, std::nullopt, {"Data.arc"}, kHead + "data.arc\n"},
      {"default slot names",
       2,
       std::nullopt,
       {},
       std::nullopt,
       {},
       kHead + "@kve0000.cad\n@kve0001.cad\n"},
      {"given format",
       2,
       "Save%02d.DAT",
       {"Save", "Movie\\Sub"},
       std::nullopt,
       {},
       kHead + "@save00.dat\n@save01.dat\n$save\n$movie\\sub\n"},
      {"zero padding", 2, "s%04u|%%", {}, std::nullopt, {}, kHead + "@s0000|%\n@s0001|%\n"},
      {"left alignment", 2, "%-3X.", {}, std::nullopt, {}, kHead + "@0  .\n@1  .\n"},
      {"re-install merge",
       1,
       std::nullopt,
       {"Save"},
       "Uninstaller.exe\r\nOld.arc\n  \t$OldFolder\n@KVE0000.cad\n\nuninst.lst\n!Keep.me\n",
       {"Old.arc", "Data.arc", "Movie.arc"},
       kHead + "@kve0000.cad\nold.arc\n!keep.me\nmovie.arc\ndata.arc\n$save\n$oldfolder\n"},
      {"shift-jis entry",
       0,
       std::nullopt,
       {},
       "SAVE\\\x93\xfa\x96\x7b.DAT\n",
       {},
       kHead + "save\\\xe6\x97\xa5\xe6\x9c\xac.dat\n"},
      {"line limit",
       0,
       std::nullopt,
       {},
       std::string(779, 'a') + "\n" + std::string(780, 'b') + "\n",
       {},
       kHead + std::string(779, 'a') + "\n"},
      {"line limit in UTF-8",
       0,
       std::nullopt,
       {},
       Repeat("\x93\xfa", 300) + "\n" + Repeat("\x93\xfa", 200),
       {},
       kHead + Repeat("\xe6\x97\xa5", 200) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the list of the previous case would be merged into the new one.
    fs::remove(Target() / "uninst.lst");
    // The bytes behind the NUL must not show up in the result: the old list ends at its first NUL.
    if (c.old) WriteFile(Target() / "uninst.lst", *c.old + std::string(1, '\0') + "ignored");
    ClearInstalledFileList(Context());
    for (const std::string& part : c.parts) Installed(part);
    EXPECT_EQ(WriteUninstallList(Context(), "Uninstaller.exe", c.slots, c.format, &c.folders), 1u);
    // ReadBytes keeps the terminating NUL of the file, so the expected text has to carry it too.
    EXPECT_EQ(List(), c.expected + std::string(1, '\0'));
    // The list itself is the newest entry of the installed files.
    EXPECT_EQ(Context().installed_files.back().name, "uninst.lst");
    ForgetReplacedFiles(Context());
  }
  EXPECT_TRUE(media_.Boxes().empty());
}

TEST_F(RegistrationTest, RefusedSaveSlotFormatsFailTheList) {
  // The format may hold one plain integer conversion for the slot number. Refused here are strings
  // and characters, "%n", a second conversion, a length modifier, a precision, a lone percent sign
  // at the end and a positional argument. One slot is requested so that the format is really used.
  for (const char* format : {"%s", "%n", "%d%d", "%ld", "%.2d", "slot%", "%c", "%5$d"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(WriteUninstallList(Context(), "Uninstaller.exe", 1, std::string(format), nullptr),
              0u);
    EXPECT_FALSE(fs::exists(Target() / "uninst.lst"));
  }
  // No slots and no format here, so the failure can only come from the program name, which climbs
  // out of the target folder.
  EXPECT_EQ(WriteUninstallList(Context(), "..\\evil.exe", 0, std::nullopt, nullptr), 0u);
  // One box per refused call: eight formats and one program name.
  EXPECT_EQ(media_.Boxes().size(), 9u);
  EXPECT_EQ(media_.Boxes().front(), "Unable to output installation info.");
}

TEST_F(RegistrationTest, AListOfFoldersOnlyKeepsThem) {
  // "$A" and "$a" fold to the same entry, so two folders remain. The explicit length 7 counts six
  // characters of text and the closing NUL, which a plain literal comparison would lose.
  UninstallLines lines;
  MergeUninstallLines(lines, "$A\n$b\n$a\n");
  EXPECT_EQ(UninstallListText(lines), std::string("$a\n$b\n\0", 7));
}

// Follows a successful registration from the medium to the registry, then the life of the recorded
// folder: written, read back, deleted, and no longer found.
TEST_F(RegistrationTest, TheUninstallerIsCopiedAndRegistered) {
  media_.AddPart("Uninstaller.exe", "MZ uninstaller");
  ASSERT_EQ(InstallUninstaller(Context(), "Maker", "Game", "Uninstaller.exe", "Insert disc"), 1u);
  EXPECT_EQ(ReadBytes(Target() / "Uninstaller.exe"), "MZ uninstaller");
  struct stat info {};
  ASSERT_EQ(stat((Target() / "Uninstaller.exe").c_str(), &info), 0);
  // The copy on the medium is written through an ofstream and has no execute bits, so the
  // installer itself has to set them.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // The command is stored in quotes so that a folder with spaces still reads as one program path;
  // the icon entry holds the same text.
  const std::string quoted = "\"" + Engine(Target()) + "\\Uninstaller.exe\"";
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game";
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"DisplayName", "Game"},
                                                        {"Publisher", "Maker"},
                                                        {"UninstallString", quoted},
                                                        {"DisplayIcon", quoted}}) {
    const auto read = platform::QueryRegistryValue(RegistryRoot::kLocalMachine, key, name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->AsString(), value) << name;
  }
  // The recorded folder comes back without its quotes; deleting the product keeps the company.
  ASSERT_EQ(WriteInstalledFolder("Maker", "Game", Engine(Target())), 1u);
  std::string folder;
  ASSERT_EQ(ReadInstalledFolder(folder, "Maker", "Game"), 1u);
  EXPECT_EQ(folder, Engine(Target()));
  EXPECT_EQ(DeleteProductRegistryKey("Maker", "Game"), 1u);
  EXPECT_TRUE(platform::RegistryKeyExists(RegistryRoot::kLocalMachine, "Software\\Maker"));
  EXPECT_EQ(ReadInstalledFolder(folder, "Maker", "Game"), 0u);
  // A second deletion reports 0 because the product's key is already gone.
  EXPECT_EQ(DeleteProductRegistryKey("Maker", "Game"), 0u);
  EXPECT_TRUE(media_.Boxes().empty());
}

// The part is never put on the disc, so the search cannot succeed. Each Cancel leads to the quit
// question: No goes back to the disc prompt, Yes ends the installation with 0.
TEST_F(RegistrationTest, AMissingUninstallerAsksForTheDiscUntilTheUserQuits) {
  media_.Answer({2, 7, 2, 6});  // Cancel, No (search again), Cancel, Yes
  EXPECT_EQ(InstallUninstaller(Context(), "Maker", "Game", "Uninstaller.exe", "Insert disc"), 0u);
  EXPECT_EQ(media_.Boxes(), (std::vector<std::string>{"Insert disc", "AREYOUSUREYOUWANTTOQUIT",
                                                      "Insert disc", "AREYOUSUREYOUWANTTOQUIT"}));
  // One loop serves two refusals. The 256-character name is passed as the company beside a valid
  // program name; the name with ".." is passed as the program beside a valid company.
  for (const std::string& name : {std::string("..\\Uninstaller.exe"), std::string(256, 'c')}) {
    EXPECT_EQ(InstallUninstaller(Context(), name.size() > 255 ? name : "Maker", "Game",
                                 name.size() > 255 ? "Uninstaller.exe" : name, "Insert disc"),
              0u);
  }
  EXPECT_EQ(media_.Boxes().back(), "Uninstaller could not be installed.");
}

// Lets the list be written, makes the registration fail, and checks that the rollback leaves the
// target folder as it was, both with and without an earlier list.
TEST_F(RegistrationTest, AFailedRegistrationPutsTheOldListBack) {
  media_.AddPart("Uninstaller.exe", "MZ");
  for (const bool had_list : {true, false}) {
    SCOPED_TRACE(had_list);
    // Starts each round with no recorded files, so the rollback below acts only on what this round
    // installed.
    ClearInstalledFileList(Context());
    fs::remove(Target() / "uninst.lst");
    // Nine bytes: eight of text with its line feed, and the NUL that the rollback has to bring
    // back too.
    const std::string old = std::string("old.arc\n\0", 9);
    if (had_list) WriteFile(Target() / "uninst.lst", old);
    // A registry file that does not parse fails the registry writes.
    WriteFile(platform::RegistryFilePath(), "not a registry\n");
    // This succeeds in spite of the broken registry file; only the registration that follows
    // fails.
    ASSERT_EQ(WriteUninstallList(Context(), "Uninstaller.exe", 0, std::nullopt, nullptr), 1u);
    EXPECT_EQ(InstallUninstaller(Context(), "Maker", "Game", "Uninstaller.exe", "disc"), 0u);
    // The rollback has to restore the replaced list, remove a new one, and leave neither the
    // copied uninstaller nor the ".inst-old" backup behind.
    DeleteInstalledFiles(Context());
    if (had_list) {
      EXPECT_EQ(ReadBytes(Target() / "uninst.lst"), old);
    } else {
      EXPECT_FALSE(fs::exists(Target() / "uninst.lst"));
    }
    EXPECT_FALSE(fs::exists(Target() / "Uninstaller.exe"));
    EXPECT_FALSE(fs::exists(Target() / "uninst.lst.inst-old"));
    EXPECT_EQ(WriteInstalledFolder("Maker", "Game", "x"), 0u);
  }
}

TEST_F(RegistrationTest, AddedNamesJoinTheFileEntries) {
  ASSERT_EQ(AddToUninstallList(Engine(Target()), {"Extra.DAT", "sub\\B.txt"}), 1u);
  // The s suffix makes a std::string that counts the embedded NUL; an ordinary literal would be
  // cut off there.
  EXPECT_EQ(List(), "extra.dat\nsub\\b.txt\n\0"s);
  ASSERT_EQ(AddToUninstallList(Engine(Target()), {"EXTRA.dat"}), 1u);
  // The name differs only in case from an entry already listed, so the list stays as it is.
  EXPECT_EQ(List(), "extra.dat\nsub\\b.txt\n\0"s);
  WriteFile(Target() / "uninst.lst", "$folder\nold.arc\n"s);
  // An added name counts as a file even when it starts with "$": it lands after old.arc and before
  // the real folder, although the folder stood first in the old text.
  ASSERT_EQ(AddToUninstallList(Engine(Target()), {"$Odd"}), 1u);
  EXPECT_EQ(List(), "old.arc\n$odd\n$folder\n\0"s);
  EXPECT_EQ(AddToUninstallList(Engine(Target() / "missing"), {"a"}), 0u);
}

// Sets up one file or link for each rule of the deletion and lists them together, so a single call
// shows what goes and what stays.
TEST_F(RegistrationTest, DeleteListedFilesDeletesOnlyWhatTheListSaysWasInstalled) {
  const fs::path t = Target();
  const testing::TempFolder outside;
  WriteFile(outside.path() / "victim.txt", "outside");
  WriteFile(outside.path() / "target.txt", "outside");
  // These files really exist under names the list mentions, "$sub" and "!x" included, so a marked
  // line taken for a plain file name would be noticed.
  for (const char* name : {"data.arc", "Sub/Part.DAT", "save/a.dat", "keep.txt", "dup.TXT",
                           "DUP.txt", "crlf.bin", "$sub", "!x"}) {
    WriteFile(t / name, "x");
  }
  fs::create_directory_symlink(outside.path(), t / "linkdir");
  fs::create_symlink(outside.path() / "target.txt", t / "filelink");
  // Plain names match without regard to case, so "sub\part.dat" removes Sub/Part.DAT and a
  // trailing carriage return is dropped. "dup.txt" fits two files and removes neither. Lines
  // marked "@", "$" or "!" delete nothing, nor does a path through the linked folder. "filelink"
  // loses the link but not its target.
  WriteFile(t / "uninst.lst",
            "data.arc\nsub\\part.dat\n@save\\a.dat\nkeep.txt\ndup.txt\ncrlf.bin\r\n"
            "$sub\n!x\n..\\outside.txt\n\\etc\\passwd\nc:\\x\nsub\\\\part.dat\n"
            "linkdir\\victim.txt\nfilelink\nuninst.lst\n\0after.nul\n"s);
  // Named only behind the NUL of the list; it would disappear if reading went on past that byte.
  WriteFile(t / "after.nul", "x");
  // The exception is given in capitals, yet it spares keep.txt.
  EXPECT_EQ(DeleteListedFiles(Engine(t), {"KEEP.TXT"}), 1u);
  for (const char* gone : {"data.arc", "Sub/Part.DAT", "crlf.bin", "filelink"}) {
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / gone))) << gone;
  }
  for (const char* kept : {"save/a.dat", "keep.txt", "dup.TXT", "DUP.txt", "$sub", "!x",
                           "uninst.lst", "after.nul", "linkdir"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(t / kept))) << kept;
  }
  EXPECT_TRUE(fs::exists(outside.path() / "victim.txt"));
  EXPECT_TRUE(fs::exists(outside.path() / "target.txt"));
  EXPECT_EQ(DeleteListedFiles(Engine(t / "missing"), {}), 0u);
}

// Such a file is accepted only when its text ends in a backslash and a NUL; the folder comes back
// without that backslash. Names with a path in them are refused, even when they would lead to a
// file that exists.
TEST_F(RegistrationTest, StoredFolderFilesGiveTheirFolder) {
  std::string windows;
  ASSERT_EQ(GetSpecialFolderPathForUser(&windows, 0), 1u);
  const auto posix = platform::EngineToPosixPath(windows);
  ASSERT_TRUE(posix);
  // The length 15 is the 14 characters of the path plus its NUL.
  WriteFile(fs::path(*posix) / "good.ini", std::string("C:\\Games\\Game\\\0", 15));
  WriteFile(fs::path(*posix) / "plain.ini", "C:\\Games");
  // Ends correctly, so it is refused for its length alone.
  WriteFile(fs::path(*posix) / "long.ini", std::string(780, 'a') + std::string("\\\0", 2));
  std::string out;
  EXPECT_EQ(ReadStoredFolderFile(out, "good.ini"), 1u);
  EXPECT_EQ(out, "C:\\Games\\Game");
  for (const char* refused : {"plain.ini", "long.ini", "missing.ini", "..\\good.ini", "a/b"}) {
    EXPECT_EQ(ReadStoredFolderFile(out, refused), 0u) << refused;
  }
}

std::optional<platform::DesktopEntryFields> ReadEntry(const fs::path& path) {
  return platform::ParseDesktopEntryText(ReadBytes(path));
}

// A shortcut with a group goes below the applications folder, one without a group onto the
// desktop. A ".lnk" ending in the name is replaced by ".desktop".
TEST_F(RegistrationTest, ShortcutsAreDesktopEntriesThatRunTheProgram) {
  const fs::path programs = home_.path() / "data" / "applications";
  const fs::path desktop = home_.path() / "Desktop";
  const std::string program = Engine(Target()) + "\\kve";
  ASSERT_EQ(CreateShortcut(std::string("Maker\\Game"), "Play.lnk", program,
                           std::string(R"(-a "two words" 50% back\slash \"q)")),
            1u);
  const auto entry = ReadEntry(programs / "Maker" / "Game" / "Play.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Play");
  // The arguments must survive quoting into the entry and parsing back. Quotes group "two words",
  // a backslash before a quote yields the quote, and other backslashes stay. The percent sign is a
  // special case because it starts a field code in a desktop entry's command.
  EXPECT_EQ(entry->arguments, (std::vector<std::string>{(Target() / "kve").string(), "-a",
                                                        "two words", "50%", "back\\slash", "\"q"}));
  struct stat info {};
  ASSERT_EQ(stat((programs / "Maker" / "Game" / "Play.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(CreateShortcut(std::nullopt, "Game", program, std::nullopt), 1u);
  EXPECT_TRUE(ReadEntry(desktop / "Game.desktop"));
  // Refusals: a name that leaves its folder, control characters; the group made for a failed
  // link goes again.
  EXPECT_EQ(CreateShortcut(std::string("New"), "..\\..\\escape", program, std::nullopt), 0u);
  EXPECT_EQ(CreateShortcut(std::string("New"), "x", program, std::string("a\x01")), 0u);
  EXPECT_EQ(CreateShortcut(std::string("..\\out"), "x", program, std::nullopt), 0u);
  EXPECT_FALSE(fs::exists(programs / "New"));
  // Where the group "..\out" would have landed, one level above the applications folder.
  EXPECT_FALSE(fs::exists(home_.path() / "data" / "out"));
}

TEST_F(RegistrationTest, InstallShortcutsAreAllMadeOrNone) {
  const fs::path programs = home_.path() / "data" / "applications";
  const fs::path desktop = home_.path() / "Desktop";
  InstallShortcutRequest request{Engine(Target()), "kve",         "Game.lnk", "Uninstaller.exe",
                                 "Uninstall",      "Maker\\Game", true,       true};
  // The control character spoils only the second link. The first one is valid, so its absence
  // afterwards shows that nothing is left of a partly failed request.
  request.second_link = "Bad\x02";
  EXPECT_EQ(CreateInstallShortcuts(request), 0u);
  EXPECT_FALSE(fs::exists(desktop / "Game.desktop"));
  EXPECT_FALSE(fs::exists(programs / "Maker"));
  request.second_link = "Uninstall";
  ASSERT_EQ(CreateInstallShortcuts(request), 1u);
  for (const fs::path& made : {desktop / "Game.desktop", programs / "Maker/Game/Game.desktop",
                               programs / "Maker/Game/Uninstall.desktop"}) {
    EXPECT_TRUE(ReadEntry(made)) << made;
  }
  EXPECT_EQ(ReadEntry(programs / "Maker/Game/Uninstall.desktop")->arguments,
            std::vector<std::string>{(Target() / "Uninstaller.exe").string()});
  // Removes the links and the innermost group folder; the parent "Maker" stays, as the last check
  // shows.
  DeleteShortcuts(std::string("Game.lnk"), std::string("Uninstall"), std::string("Maker\\Game"),
                  true);
  EXPECT_FALSE(fs::exists(desktop / "Game.desktop"));
  EXPECT_FALSE(fs::exists(programs / "Maker" / "Game"));
  EXPECT_TRUE(fs::exists(programs / "Maker"));
}

}  // namespace
}  // namespace kve
