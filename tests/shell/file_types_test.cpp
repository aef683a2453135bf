/*
 * Registers file types for the current user and compares both sides of the result: keys under the
 * classes root, and the MIME, desktop and default-application files below the XDG folders. The
 * fixture redirects those folders and PATH before a test body runs, so a registration writes into
 * temporary folders and starts a stub program. Most tests go through RegisterFileTypeForUser,
 * while MakeDesktopFileType and WithDefaultApplication are also called directly with tables of
 * cases. Refused input must leave no trace on either side.
 */
#include "shell/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/path.h"
#include "platform/system/registry.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// A home of the test's own: its configuration and data folders, and a stub update-mime-database
// first in PATH that records its arguments.
class FileTypesTest : public ::testing::Test {
 protected:
  FileTypesTest() {
    environment_.Set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    environment_.Set("XDG_DATA_HOME", (home_.path() / "data").string());
    fs::create_directories(home_.path() / "bin");
    const fs::path stub = home_.path() / "bin" / "update-mime-database";
    // The stub appends each argument in brackets, its own path first, and exits with KVE_TEST_EXIT
    // or 0 when that is unset. The temporary stream closes at the end of the statement, so the
    // script is complete before it is run.
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]' \"$a\"; done >> \""
                        << record().string() << "\"\nexit "
                        << "${KVE_TEST_EXIT:-0}\n";
    // Without the execute right the stub could not be started from PATH.
    fs::permissions(stub, fs::perms::owner_all);
    environment_.Set("PATH", (home_.path() / "bin").string() + ":/usr/bin:/bin");
  }

  fs::path record() const { return home_.path() / "updates.txt"; }
  fs::path data() const { return home_.path() / "data"; }
  // Relative program and icon names in a registration are resolved against this folder.
  std::string DataFolder() const { return game_.EnginePath(); }

  static std::string Default(const std::string& key) {
    const std::optional<platform::RegistryValue> value =
        platform::QueryRegistryValue(RegistryRoot::kClassesRoot, key, "");
    return value ? value->AsString() : "<none>";
  }

  // Members are destroyed in reverse order, so environment_ goes before the folders its variables
  // point into.
  testing::TempFolder home_;
  testing::TempFolder game_;
  testing::ScopedEnvironment environment_;
};

TEST_F(FileTypesTest, TheRegistryAndTheDesktopLearnTheType) {
  game_.Write("icon.png", "picture");
  const std::string game = game_.path().string();
  // The registry keeps the type's case and the icon's ",0". The desktop side lowers the type to
  // "kve.save_1" in file and MIME names and drops the icon index.
  FileTypeRegistration r{"kvs", "KVE.Save_1", "セーブデータ <\"save\"> & more", "icon.png,0",
                         "\"game.exe\" \"%1\" -x"};
  ASSERT_EQ(RegisterFileTypeForUser(r, DataFolder()), 1u);
  EXPECT_EQ(Default(".kvs"), "KVE.Save_1");
  EXPECT_EQ(Default("KVE.Save_1"), "セーブデータ <\"save\"> & more");
  EXPECT_EQ(Default("KVE.Save_1\\DefaultIcon"), "icon.png,0");
  EXPECT_EQ(Default("KVE.Save_1\\Shell\\Open\\Command"), "\"game.exe\" \"%1\" -x");

  // The description is escaped here because it becomes XML text; the desktop entry below carries
  // the same text unescaped.
  EXPECT_EQ(testing::ReadTextFile(data() / "mime" / "packages" / "kve-kve.save_1.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-kve-kve.save_1\">\n"
            "    <comment>セーブデータ &lt;&quot;save&quot;&gt; &amp; more</comment>\n"
            "    <glob pattern=\"*.kvs\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  const std::string entry =
      testing::ReadTextFile(data() / "applications" / "kve-kve.save_1.desktop");
  // "%1" turns into a bare %f, since the desktop entry format does not allow field codes inside
  // quotes, while the plain argument -x is quoted.
  EXPECT_EQ(entry,
            "[Desktop Entry]\nType=Application\nName=セーブデータ <\"save\"> & more\n"
            "Exec=\"" +
                game + "/game.exe\" %f \"-x\"\nIcon=" + game +
                "/icon.png\nMimeType=application/x-kve-kve.save_1;\nNoDisplay=true\n");
  EXPECT_EQ(testing::ReadTextFile(home_.path() / "config" / "mimeapps.list"),
            "[Default Applications]\napplication/x-kve-kve.save_1=kve-kve.save_1.desktop\n");
  // One pair of brackets for the program and one for its argument: the updater ran once, on the
  // mime folder and not on the packages folder inside it.
  EXPECT_EQ(testing::ReadTextFile(record()),
            "[" + (home_.path() / "bin" / "update-mime-database").string() + "][" +
                (data() / "mime").string() + "]");
}

TEST_F(FileTypesTest, AnExistingMimeappsListKeepsItsLines) {
  fs::create_directories(home_.path() / "config");
  // The old entry has blanks around its "=". It must still be recognised and replaced in place,
  // not joined by a second line for the same type.
  std::ofstream(home_.path() / "config" / "mimeapps.list")
      << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
         "application/x-kve-save = old.desktop\ntext/html=browser.desktop\n";
  FileTypeRegistration r{"kvs", "Save", "", "missing.png", "/opt/game/kve %1"};
  ASSERT_EQ(RegisterFileTypeForUser(r, DataFolder()), 1u);
  EXPECT_EQ(testing::ReadTextFile(home_.path() / "config" / "mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
            "application/x-kve-save=kve-save.desktop\ntext/html=browser.desktop\n");
  // No description: the type names the entry; a missing icon is left out.
  EXPECT_EQ(testing::ReadTextFile(data() / "applications" / "kve-save.desktop"),
            "[Desktop Entry]\nType=Application\nName=Save\nExec=\"/opt/game/kve\" %f\n"
            "MimeType=application/x-kve-save;\nNoDisplay=true\n");
  // The type's name stands in for the description in the desktop entry, but the MIME file leaves
  // the comment element out.
  EXPECT_EQ(testing::ReadTextFile(data() / "mime" / "packages" / "kve-save.xml").find("<comment>"),
            std::string::npos);
}

TEST(FileTypeDefaultsTest, TheDefaultLineIsReplacedOrAdded) {
  // The second case lacks a final newline, so one is added before the blank line and the new
  // section. In the third, "m/t=old" belongs to [Next] and does not count: the new line goes
  // straight below the right header. The fourth replaces the whole value, "old;other" included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "[Default Applications]\nm/t=e.desktop\n"},
      {"[Other]\na=b", "[Other]\na=b\n\n[Default Applications]\nm/t=e.desktop\n"},
      {"[Default Applications]\nx/y=z.desktop\n[Next]\nm/t=old\n",
       "[Default Applications]\nm/t=e.desktop\nx/y=z.desktop\n[Next]\nm/t=old\n"},
      {"# mine\n[Default Applications]\nm/t=old;other\n",
       "# mine\n[Default Applications]\nm/t=e.desktop\n"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(WithDefaultApplication(before, "m/t", "e.desktop"), after) << before;
  }
}

// How the command becomes the entry's Exec: the Windows split, the program made a Linux path,
// "%1" the file.
TEST_F(FileTypesTest, TheExecLineComesFromTheCommand) {
  const std::string game = game_.path().string();
  // A literal percent sign is doubled. A dollar sign, backtick or quote gets a backslash, which is
  // itself written twice because the entry's string values are unescaped before the Exec quoting
  // is read. An argument that needs quotes cannot also hold %f, so "%1 with blank" and --x=$%1
  // have no valid form.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\"C:\\Game\\game.exe\" \"%1\"", "\"" + game + "/Game/game.exe\" %f"},
      {"game.exe %1", "\"" + game + "/game.exe\" %f"},
      {"sub\\game.exe --open=%1 \"a b\"", "\"" + game + "/sub/game.exe\" --open=%f \"a b\""},
      {"/bin/game \"50%\" $HOME `x` \"q\\\"uote\"",
       R"("/bin/game" "50%%" "\\$HOME" "\\`x\\`" "q\\"uote")"},
      {"/bin/game \"%1 with blank\"", std::nullopt},
      {"/bin/game --x=$%1", std::nullopt},
  };
  // Drive C stands for the game folder here, which is how C:\Game\game.exe becomes /Game/game.exe
  // below it.
  platform::SetDriveFolder('C', game);
  for (const auto& [command, exec] : cases) {
    SCOPED_TRACE(command);
    const std::optional<DesktopFileType> type =
        MakeDesktopFileType({"e", "T", "", "", command}, DataFolder());
    // A command that cannot be expressed empties the whole result, unlike an empty command, which
    // still yields a type without an entry.
    if (!exec) {
      EXPECT_FALSE(type);
      continue;
    }
    ASSERT_TRUE(type && type->entry);
    // The newlines on both sides make the search match the complete Exec line.
    EXPECT_NE(type->entry->find("\nExec=" + *exec + "\n"), std::string::npos) << *type->entry;
  }
  platform::ResetDriveFolders();
  // Without a command the desktop only learns the type.
  const std::optional<DesktopFileType> bare = MakeDesktopFileType({"e", "T", "", "", ""}, "");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->entry);
}

TEST_F(FileTypesTest, BadNamesAndControlCharactersWriteNothing) {
  const FileTypeRegistration good{"kvs", "KVE.Save", "d", "i", "c"};
  std::vector<FileTypeRegistration> bad;
  // Each name is tried once as the extension and once as the type, with everything else good, so
  // each of the two checks has to refuse it alone.
  for (const char* name : {"", "a b", "a/b", "..\\x", "ä", "a;b"}) {
    FileTypeRegistration r = good;
    r.extension = name;
    bad.push_back(r);
    r = good;
    r.type = name;
    bad.push_back(r);
  }
  FileTypeRegistration r = good;
  r.extension.reset();
  bad.push_back(r);
  r = good;
  r.type.reset();
  bad.push_back(r);
  // Runs through the three free-text fields by member pointer. The last value is DEL, which counts
  // as a control character although it lies above the printable range.
  for (std::optional<std::string> FileTypeRegistration::*text :
       {&FileTypeRegistration::description, &FileTypeRegistration::icon,
        &FileTypeRegistration::command}) {
    for (const char* value : {"a\nb", "a\tb", "\x7F"}) {
      r = good;
      r.*text = value;
      bad.push_back(r);
    }
  }
  // This command fails only in the conversion to Exec, so that conversion has to come before the
  // first registry write.
  r = good;
  r.command = "c \"%1 x\"";
  bad.push_back(r);
  for (const FileTypeRegistration& b : bad) {
    SCOPED_TRACE(b.extension.value_or("<null>") + " " + b.type.value_or("<null>"));
    EXPECT_EQ(RegisterFileTypeForUser(b, DataFolder()), 0u);
    EXPECT_TRUE(platform::ListRegistrySubkeys(RegistryRoot::kClassesRoot, "").empty());
  }
  // Not even an empty registry file or data folder may be left, and the updater must not have been
  // started.
  EXPECT_FALSE(fs::exists(platform::RegistryFilePath()));
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(FileTypesTest, AFailedDatabaseUpdateFailsTheRegistration) {
  const FileTypeRegistration r{"kvs", "KVE.Save", "d", "", "c %1"};
  environment_.Set("KVE_TEST_EXIT", "1");
  EXPECT_EQ(RegisterFileTypeForUser(r, DataFolder()), 0u);
  // The exit code is cleared first, so the next failure comes from the missing program alone.
  environment_.Unset("KVE_TEST_EXIT");
  environment_.Set("PATH", (home_.path() / "none").string());
  EXPECT_EQ(RegisterFileTypeForUser(r, DataFolder()), 0u);
  // Registering again after two failures succeeds, so whatever they left behind does not block a
  // retry.
  environment_.Set("PATH", (home_.path() / "bin").string());
  EXPECT_EQ(RegisterFileTypeForUser(r, DataFolder()), 1u);
}

}  // namespace
}  // namespace kve
