/*
 * Checks that argument lists survive the trip into text and back: Windows command lines are split
 * into arguments, and arguments are quoted into the Exec line of a desktop entry. Quoting and
 * parsing come in pairs. QuoteDesktopExec and ParseDesktopExec handle plain commands, while
 * QuoteDesktopFileExec and ParseDesktopFileExec handle commands with a place for an opened file.
 * Entry texts are built from the same argument lists, and the last test follows one from its text
 * through the written file and back to its fields. Input that cannot be expressed gives an empty
 * result, not a damaged line.
 */
#include "platform/files/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/system/windows_command_line.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

using Args = std::vector<std::string>;

TEST(WindowsCommandLineTest, SplitsByTheWindowsRules) {
  // Blanks separate arguments only outside quotes, and quotes may open in the middle of a word. So
  // an empty line gives no arguments, but a bare pair of quotes gives one empty argument.
  // Backslashes are literal unless they run up to a quote.
  const std::vector<std::pair<std::string, Args>> cases = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},
      {R"(\\"a b")", {R"(\a b)"}},  // 2n backslashes: n, and the quote groups
      {R"(\"a b)", {"\"a", "b"}},   // 2n+1: n and a literal quote
      {R"(\\\"a)", {R"(\"a)"}},     // three: one and a literal quote
      {R"("C:\Program Files\x\" y)", {R"(C:\Program Files\x" y)"}},
      {"\"unclosed tail", {"unclosed tail"}},
      {"end\\", {"end\\"}},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(line), expected) << line;
  }
}

TEST(DesktopEntryTest, ExecQuotingParsesBackToTheSameArguments) {
  // These arguments hold characters with a meaning in an Exec value. A literal %f must come back
  // as two characters, not as a field code.
  const std::vector<Args> cases = {
      {"/home/a b/game/kve"},
      {"/p", "with blank", "", "quote\"in", "back\\slash", "100%", "%f", "$HOME", "`x`", "a'b"},
      {"/p", "\\\\server\\share", "tab?*~|&;<>()#", "日本語"},
  };
  for (const Args& args : cases) {
    const std::optional<std::string> exec = QuoteDesktopExec(args);
    ASSERT_TRUE(exec);
    EXPECT_EQ(ParseDesktopExec(*exec), args) << *exec;
  }
  // The escape levels: a backslash is escaped in the quotes and again in the value.
  EXPECT_EQ(*QuoteDesktopExec({"/p", "a\\b", "50%"}), R"("/p" "a\\\\b" "50%%")");
  // A line break and an empty argument list cannot be quoted. The plain parser refuses a field
  // code, having no file to put there, and an unclosed quote.
  EXPECT_FALSE(QuoteDesktopExec({"/p", "line\nbreak"}));
  EXPECT_FALSE(QuoteDesktopExec({}));
  EXPECT_FALSE(ParseDesktopExec("\"/p\" %f"));
  EXPECT_FALSE(ParseDesktopExec("\"unclosed"));
}

// Commands that open a file name it "%1": it becomes the field code %f, alone or inside an
// argument that needs no quotes.
TEST(DesktopEntryTest, TheFileOfACommandBecomesTheFieldCode) {
  // In 50%%1 the first percent sign is literal and doubles, then %1 becomes %f, which gives
  // 50%%%f. The refused cases join %1 with a character that would force quotes, or with a line
  // break.
  const std::vector<std::pair<Args, std::optional<std::string>>> cases = {
      {{"/p", "%1"}, R"("/p" %f)"},
      {{"/p", "--open=%1", "100%"}, R"("/p" --open=%f "100%%")"},
      {{"/p", "50%%1"}, R"("/p" 50%%%f)"},
      {{"/a b/p", "x", "%1"}, R"("/a b/p" "x" %f)"},
      {{"/p", "%1 x"}, std::nullopt},
      {{"/p", "$%1"}, std::nullopt},
      {{"/p", "'%1'"}, std::nullopt},
      {{"/p", "%1\\"}, std::nullopt},
      {{"/p", "%1\n"}, std::nullopt},
  };
  for (const auto& [args, exec] : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(QuoteDesktopFileExec(args), exec);
    if (!exec) continue;
    Args opened = args;
    for (std::string& arg : opened) {
      // The path put in is seven characters long, so the search resumes just behind it. Its blank
      // shows that the file stays within one argument.
      for (std::size_t at = arg.find("%1"); at != std::string::npos; at = arg.find("%1", at + 7)) {
        arg.replace(at, 2, "/f i.le");
      }
    }
    EXPECT_EQ(ParseDesktopFileExec(*exec, "/f i.le"), opened);
  }
  EXPECT_FALSE(ParseDesktopExec(R"("/p" %f)"));
  // The file parser takes neither another field code nor %f inside quotes.
  EXPECT_FALSE(ParseDesktopFileExec(R"("/p" %u)", "/f"));
  EXPECT_FALSE(ParseDesktopFileExec(R"("/p" "%f")", "/f"));
}

TEST(DesktopEntryTest, FileTypeEntriesAreHidden) {
  EXPECT_EQ(FileTypeEntryText("Save data", {"/g/kve", "%1"}, "/g/i con.png", "application/x-a"),
            "[Desktop Entry]\nType=Application\nName=Save data\nExec=\"/g/kve\" %f\n"
            "Icon=/g/i con.png\nMimeType=application/x-a;\nNoDisplay=true\n");
  // A control character in the icon path, or a file argument that would need quotes, leaves no
  // entry at all.
  EXPECT_FALSE(FileTypeEntryText("a", {"/g"}, "/i\x01", "application/x-a"));
  EXPECT_FALSE(FileTypeEntryText("a", {"/g", "%1 x"}, "", "application/x-a"));
}

TEST(DesktopEntryTest, EntriesAreWrittenWholeAndExecutable) {
  testing::TempFolder folder;
  const std::optional<std::string> text = DesktopEntryText("My Game", {"/g/kve", "-x y"});
  ASSERT_TRUE(text);
  FileResult<OpenFolder> open = OpenFolder::Open(folder.EnginePath(), "");
  ASSERT_TRUE(open);
  ASSERT_TRUE(WriteDesktopEntry(*open, "game.desktop", *text));
  std::ifstream in(folder.path() / "game.desktop", std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, "[Desktop Entry]\nType=Application\nName=My Game\nExec=\"/g/kve\" \"-x y\"\n");
  const std::optional<DesktopEntryFields> fields = ParseDesktopEntryText(written);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->name, "My Game");
  EXPECT_EQ(fields->arguments, (Args{"/g/kve", "-x y"}));
  struct stat info {};
  ASSERT_EQ(stat((folder.path() / "game.desktop").c_str(), &info), 0);
  // The mask drops the file type bits. 0755 lets everyone read and run the entry but only its
  // owner change it.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // No partial file may remain beside the finished entry.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "game.desktop.part"));
  EXPECT_FALSE(DesktopEntryText("bad\x01name", {"/g"}));
}

}  // namespace
}  // namespace kve::platform
