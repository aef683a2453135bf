/*
 * Starts the real checker program as a child process and compares its exit code and printed text
 * with what is expected. The fixture holds a temporary game folder, and a second folder for the
 * output so that it does not mix with the files being checked. A test adds files first and writes
 * KVE.hvl afterwards, because the hashes are taken from the files at that moment; changing a file
 * later is how damage is staged. The terminal test starts the program itself, as it needs a
 * pseudo-terminal in place of an output file.
 */
#include "companions/checker/hash_checker.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tools/hash_list_writer.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using tools::HashListEntry;
using tools::HashListLayout;

constexpr char kTitle[] = "TALVEN Hash Value Checker ver 2.02\n\n";
constexpr char kNormal[] = "[ Diagnostic Results ]\n\nThe installed files are normal.\n\n";
constexpr char kCorrupted[] = "[ Diagnostic Results ]\n\nThe installed files are corrupted.\n\n";

struct CheckerRun {
  int exit_code = -1;
  std::string output;
};

// Runs the real program with its output in a file; LC_ALL and LANG come from the overrides alone.
CheckerRun RunChecker(const std::vector<std::string>& arguments, const fs::path& output_file,
                      std::vector<std::string> environment_overrides = {},
                      const std::string& program = KVE_TNZC_PROGRAM) {
  std::vector<std::string> argument_text = {program};
  argument_text.insert(argument_text.end(), arguments.begin(), arguments.end());
  // A variable missing from the overrides is added with an empty value, so the tester's own locale
  // cannot choose the language of the output. With {"LC_ALL=C"} the prefix test finds LC_ALL, and
  // only "LANG=" is appended.
  for (const char* name : {"LC_ALL=", "LANG="}) {
    bool given = false;
    for (const std::string& o : environment_overrides) given = given || o.rfind(name, 0) == 0;
    if (!given) environment_overrides.push_back(name);
  }
  CheckerRun run;
  run.exit_code =
      testing::RunChildProgram(argument_text, output_file.string(), environment_overrides);
  std::ifstream in(output_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

// A game folder with files and their list, all made here.
class CheckerTest : public ::testing::Test {
 protected:
  fs::path game() const { return game_.path(); }
  void AddFile(const std::string& name, const std::string& bytes) { game_.Write(name, bytes); }
  // Hashes the files as they are now, so they must exist already. A failed ASSERT leaves only this
  // helper; the calling test carries on.
  void WriteList(const std::vector<std::string>& names,
                 HashListLayout layout = HashListLayout::kVersion2) {
    std::vector<HashListEntry> entries;
    for (const std::string& name : names) {
      std::optional<HashListEntry> entry = tools::HashFileEntry(game_.EnginePath(), name);
      ASSERT_TRUE(entry) << name;
      entries.push_back(*entry);
    }
    WriteRaw(entries, layout);
  }
  // Takes the entries as given, which lets a test list names that do not match a file in the
  // folder by their plain spelling.
  void WriteRaw(const std::vector<HashListEntry>& entries,
                HashListLayout layout = HashListLayout::kVersion2) {
    ASSERT_TRUE(tools::WriteHashList((game() / "KVE.hvl").string(), entries, layout));
  }
  CheckerRun Run(std::vector<std::string> arguments = {},
                 const std::vector<std::string>& environment = {"LC_ALL=C"}) {
    // An empty argument list is replaced by the game folder, so a start with no argument at all
    // has to go through RunChecker directly.
    if (arguments.empty()) arguments.push_back(game().string());
    return RunChecker(arguments, out_.path() / "output.txt", environment);
  }
  std::string Checking(const std::string& name) const {
    return "Checking - " + game().string() + "/" + name + "\n";
  }

  TempFolder game_;
  TempFolder out_;
};

TEST_F(CheckerTest, AGoodInstallationPassesInBothLayouts) {
  AddFile("a.txt", "hello");
  AddFile("data/empty.bin", "");
  for (HashListLayout layout : {HashListLayout::kVersion1, HashListLayout::kVersion2}) {
    WriteList({"a.txt", "data/empty.bin"}, layout);
    const CheckerRun run = Run();
    EXPECT_EQ(run.exit_code, 0);
    // An empty file prints no progress line.
    EXPECT_EQ(run.output, std::string(kTitle) + Checking("a.txt") +
                              "Progress : 0%\rResult : OK.   \n\n" + Checking("data/empty.bin") +
                              "Result : OK.   \n\n" + kNormal);
  }
}

// The file is 65546 bytes long. The expected 50% counts blocks, one of two done, where a count of
// bytes would give 99%. Progress appears before each block, so no 100% line is expected.
TEST_F(CheckerTest, ProgressIsPrintedPerBlockFromZero) {
  AddFile("two.bin", std::string(65536 + 10, 'x'));
  WriteList({"two.bin"});
  const CheckerRun run = Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kTitle) + Checking("two.bin") +
                            "Progress : 0%\rProgress : 50%\rResult : OK.   \n\n" + kNormal);
}

TEST_F(CheckerTest, AnEmptyListChecksNothing) {
  WriteRaw({});
  const CheckerRun run = Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kTitle) + kNormal);
}

TEST_F(CheckerTest, AMissingOrDamagedListEndsBeforeAnyFile) {
  struct Case {
    const char* what;
    std::string list;  // empty: no list at all
    int exit_code;
  };
  // The explicit length 16 is needed because the literal contains zero bytes, at which a plain
  // conversion to std::string would stop. The single "x" is all that follows the header.
  const std::string short_table = std::string("TNZ_V2__\0\0\0\0\2\0\0\0", 16) + "x";
  const Case cases[] = {
      {"no list", "", 255},
      {"bad magic", std::string("TNZ_V9__\0\0\0\0\0\0\0\0", 16), 254},
      {"short header", "TNZ_", 254},
      {"short table", short_table, 254},
  };
  for (const Case& c : cases) {
    // The list of the previous case has to go first, or a case that writes none would find it.
    fs::remove(game() / "KVE.hvl");
    if (!c.list.empty()) AddFile("KVE.hvl", c.list);
    const CheckerRun run = Run();
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(run.output, std::string(kTitle) + kCorrupted) << c.what;
  }
}

TEST_F(CheckerTest, TheFirstMissingOrDamagedFileEndsTheCheck) {
  AddFile("a.txt", "one");
  AddFile("b.txt", "two");
  AddFile("c.txt", "three");
  WriteList({"a.txt", "b.txt", "c.txt"});
  fs::remove(game() / "b.txt");
  CheckerRun run = Run();
  EXPECT_EQ(run.exit_code, 253);
  EXPECT_EQ(run.output, std::string(kTitle) + Checking("a.txt") +
                            "Progress : 0%\rResult : OK.   \n\n" + Checking("b.txt") +
                            "Result : file not found.\n\n" + kCorrupted);

  // The list is not rewritten and still holds the hash of "two". The new content has the same
  // length, so the size cannot reveal the change. c.txt must not appear in the output of either
  // run.
  AddFile("b.txt", "TWO");
  run = Run();
  EXPECT_EQ(run.exit_code, 252);
  EXPECT_EQ(run.output, std::string(kTitle) + Checking("a.txt") +
                            "Progress : 0%\rResult : OK.   \n\n" + Checking("b.txt") +
                            "Progress : 0%\rResult : ERROR.\n\n" + kCorrupted);
}

TEST_F(CheckerTest, NamesAreConfinedToTheFolder) {
  TempFolder outside;
  outside.Write("secret.txt", "secret");
  fs::create_directory_symlink(outside.path(), game() / "out");
  fs::create_symlink(outside.path() / "secret.txt", game() / "link.txt");
  AddFile("sub/ok.txt", "ok");
  // The true digest of the outside file goes into the list, so a matching hash cannot be the
  // reason for the expected error. The expected text also has no progress line, which a non-empty
  // file inside the folder does get.
  const FileHash digest = tools::HashFileEntry(outside.EnginePath(), "secret.txt")->digest;
  struct Case {
    std::string name;
    std::string printed;
  };
  const Case cases[] = {
      {outside.path().string() + "/secret.txt", outside.path().string() + "/secret.txt"},
      {"sub/../../secret.txt", "sub/../../secret.txt"},
      {"out/secret.txt", "out/secret.txt"},
      {"out\\secret.txt", "out/secret.txt"},
      {"link.txt", "link.txt"},
  };
  for (const Case& c : cases) {
    WriteRaw({HashListEntry{c.name, digest}});
    const CheckerRun run = Run();
    EXPECT_EQ(run.exit_code, 252) << c.name;
    EXPECT_EQ(run.output, std::string(kTitle) + "Checking - " + game().string() + "/" + c.printed +
                              "\nResult : ERROR.\n\n" + kCorrupted)
        << c.name;
  }
}

TEST_F(CheckerTest, BackslashesAndShiftJisNamesFindTheirFiles) {
  // "\x83\x66\x81\x5B\x83\x5E" is "データ" in Shift-JIS.
  AddFile("sub/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.bin", "data");
  AddFile("sub/x.txt", "x");
  const FileHash data =
      tools::HashFileEntry(game_.EnginePath(), "sub\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.bin")
          ->digest;
  const FileHash x = tools::HashFileEntry(game_.EnginePath(), "sub\\x.txt")->digest;
  // The list spells the name in Shift-JIS with a backslash, while the file on disk has a UTF-8
  // name in a subfolder. The output is expected in the disk's form, with UTF-8 and a forward
  // slash.
  WriteRaw(
      {HashListEntry{"sub\\\x83\x66\x81\x5B\x83\x5E.bin", data}, HashListEntry{"sub\\x.txt", x}});
  const CheckerRun run = Run();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(Checking("sub/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.bin")),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(Checking("sub/x.txt")), std::string::npos);
}

TEST_F(CheckerTest, AFolderWithAClosingSlashGivesADoubledSlash) {
  AddFile("a.txt", "a");
  WriteList({"a.txt"});
  // The program is expected to join folder and name with its own slash even if the folder already
  // ends in one.
  const CheckerRun run = Run({game().string() + "/"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Checking - " + game().string() + "//a.txt\n"), std::string::npos);
}

TEST_F(CheckerTest, WithoutAnArgumentTheProgramsOwnFolderIsChecked) {
  AddFile("a.txt", "a");
  WriteList({"a.txt"});
  // The copy stands beside the list, so the folder of the running program is the one that holds
  // KVE.hvl.
  fs::copy_file(KVE_TNZC_PROGRAM, game() / "TNZC");
  fs::permissions(game() / "TNZC", fs::perms::owner_all);
  // Started from another folder: the current folder has no list.
  const CheckerRun run =
      RunChecker({}, out_.path() / "output.txt", {"LC_ALL=C"}, (game() / "TNZC").string());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(Checking("a.txt")), std::string::npos);
}

TEST_F(CheckerTest, AJapaneseUserInterfaceGetsTheJapaneseDiagnosis) {
  const CheckerRun passed = [&] {
    WriteRaw({});
    return Run({}, {"LC_ALL=ja_JP.UTF-8"});
  }();
  EXPECT_EQ(passed.output, std::string(kTitle) + "●診断結果●\n\n" +
                               "インストールされているデータに異常は検出されませんでした\n\n");
  fs::remove(game() / "KVE.hvl");
  // In Japanese a missing list has a message of its own, which says that the hash data file does
  // not exist and asks for a reinstallation. The English output uses the general "corrupted" text
  // for the same case.
  const CheckerRun missing = Run({}, {"LC_ALL=ja_JP.UTF-8"});
  EXPECT_EQ(missing.output, std::string(kTitle) + "●診断結果●\n\n" +
                                "ハッシュ値データファイルが存在しませんので、"
                                "ゲームの再インストールを行って下さい\n\n");
}

// On a terminal the program waits for one key after the diagnosis, then ends.
TEST_F(CheckerTest, OnATerminalItWaitsForAKey) {
  WriteRaw({});
  int terminal = -1;
  // The child gets the new pseudo-terminal as its standard input, output and error, so the program
  // sees a real terminal on all three.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("LC_ALL", "C", 1);
    execl(KVE_TNZC_PROGRAM, KVE_TNZC_PROGRAM, game().c_str(), nullptr);
    // Reached only if execl fails. _exit ends the child at once, without running the exit handlers
    // it inherited from the test process.
    _exit(127);
  }
  std::string output;
  char bytes[256];
  // Output may arrive in pieces, so it is gathered until the diagnosis is complete. The search is
  // for a part of the text because a terminal normally turns each newline into a carriage return
  // and a newline.
  while (output.find("normal.") == std::string::npos) {
    const ssize_t n = read(terminal, bytes, sizeof bytes);
    if (n <= 0) break;
    output.append(bytes, static_cast<std::size_t>(n));
  }
  ASSERT_NE(output.find("The installed files are normal."), std::string::npos) << output;
  // Gives a program that does not wait the time to end. WNOHANG then returns 0 only while the
  // child is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);  // still waiting
  // One byte without a newline: a single key has to be enough, with no Enter after it.
  ASSERT_EQ(write(terminal, "x", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(terminal);
}

}  // namespace
}  // namespace kve
