// The uninstaller's list engine on temporary trees and a private registry: the list's rows, its
// sections, the deletion rules and their confinement, the registry rows, the states and progress
// it reports, and a stop in the middle of a run.
#include "companions/uninstaller/uninstall_list_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "companions/uninstaller/delete_file_or_folder.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/path.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::RegistryValue;

// Creates the parent folders as well, and writes in binary so that the line ends in a list reach
// the engine unchanged.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Engine(const fs::path& path) { return platform::PosixToEnginePath(path.string()); }

// A quote has a meaning only at the start of a field: a"b keeps it as it is. Text after the
// closing quote is joined to the field, a doubled quote inside gives one, and an unterminated
// field runs to the end of the line, commas included.
TEST(CsvTest, LinesSplitIntoFields) {
  using Row = CsvRow;
  const std::vector<std::pair<std::string, Row>> cases = {
      {"", {""}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
      {"\"quoted\"tail,b", {"quotedtail", "b"}},
      {"\"unterminated,still", {"unterminated,still"}},
      {"a\"b,c", {"a\"b", "c"}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCsvLine(line), expected) << line;
  // CR, LF and CR LF each end a line once. So "e\r\r\nlast" gives e, an empty row between the lone
  // CR and the CR LF, and then last.
  const std::vector<Row> rows = SplitCsvText("a\rb\nc\r\nd\n\ne\r\r\nlast");
  EXPECT_EQ(rows, (std::vector<Row>{{"a"}, {"b"}, {"c"}, {"d"}, {""}, {"e"}, {""}, {"last"}}));
  // A break at the very end does not open another, empty row.
  EXPECT_EQ(SplitCsvText("one\n"), std::vector<Row>{{"one"}});
}

// Matching is by exact case and spelling, "@DELREGISTORY" included. An unknown name gives 0 for a
// section, -1 for a folder and no value for a registry root, so callers must test for these before
// using the result.
TEST(CsvTest, KeywordsAreExact) {
  EXPECT_EQ(SectionFromName("@DELFILE"), 2u);
  EXPECT_EQ(SectionFromName("@DELREGISTORY"), 3u);
  EXPECT_EQ(SectionFromName("@delfile"), 0u);
  EXPECT_EQ(FolderIdFromName("DESKTOP"), 16);
  EXPECT_EQ(FolderIdFromName("PROGRAMS"), 2);
  EXPECT_EQ(FolderIdFromName("COMMONPROGRAMS"), 23);
  EXPECT_EQ(FolderIdFromName("MYDOCUMENT"), 5);
  EXPECT_EQ(FolderIdFromName("Desktop"), -1);
  EXPECT_EQ(HiveFromName("LOCAL_MACHINE"), RegistryRoot::kLocalMachine);
  EXPECT_EQ(HiveFromName("CURRENT_USER"), RegistryRoot::kCurrentUser);
  EXPECT_EQ(HiveFromName("USERS"), RegistryRoot::kUsers);
  EXPECT_EQ(HiveFromName("CLASSES_ROOT"), RegistryRoot::kClassesRoot);
  EXPECT_EQ(HiveFromName("CURRENT_CONFIG"), RegistryRoot::kCurrentConfig);
  EXPECT_FALSE(HiveFromName("HKLM"));
}

// Records every state and progress report.
class Recorder : public NCUnInstallerEngineEventListener {
 public:
  // Reports arrive from the engine's worker thread while the test waits on its own, hence the
  // lock. The waiter is woken only for the finished state.
  void OnStateChanged(std::uint32_t state, std::uint32_t value) override {
    std::lock_guard lock(lock_);
    states.push_back({state, value});
    if (state == kUninstallStateFinished) finished_.notify_all();
  }
  void OnProgress(std::uint32_t position) override {
    std::lock_guard lock(lock_);
    progress.push_back(position);
    // Runs with lock_ held: a callback that blocks here holds up WaitFinished and further reports,
    // and one that takes lock_ again would deadlock.
    if (on_progress) on_progress(position);
  }
  void WaitFinished() {
    std::unique_lock lock(lock_);
    // The condition looks at the recorded states, so a run that finished before the wait began is
    // not missed.
    finished_.wait(
        lock, [&] { return !states.empty() && states.back().first == kUninstallStateFinished; });
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> states;
  std::vector<std::uint32_t> progress;
  std::function<void(std::uint32_t)> on_progress;

 private:
  std::mutex lock_;
  std::condition_variable finished_;
};

class UninstallEngineTest : public ::testing::Test {
 protected:
  // Points the home, configuration and data folders at a temporary folder, so that DESKTOP and the
  // registry resolve inside it. Message boxes are answered with their escape button and noted
  // down, so a warning cannot stall a run.
  UninstallEngineTest() {
    environment_.Set("HOME", home_.path().string());
    environment_.Set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    environment_.Set("XDG_DATA_HOME", (home_.path() / "data").string());
    platform::SetMessageBoxesScripted(true);
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
      // The boxes may be raised on the worker thread while the test reads the list, so both sides
      // take this lock.
      std::lock_guard lock(boxes_lock_);
      boxes_.push_back(request.caption + ": " + request.text);
      return request.escape_id;
    });
  }
  ~UninstallEngineTest() override {
    // The responder captures this fixture and must be gone before its members are destroyed.
    platform::SetMessageBoxResponder({});
    platform::SetMessageBoxesScripted(false);
    // Carries out what "1" rows left recorded, so that a deletion put off by one test does not
    // take effect in a later one.
    RunRecordedDeletions();
  }

  struct Report {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> states;
    std::vector<std::uint32_t> progress;
  };
  // Runs the list to its end with the game folder allowed.
  Report Run(const std::string& list, bool allow = true) {
    WriteFile(lists_.path() / "UnInst.uil", list);
    CUnInstallerEngine engine;
    Recorder recorder;
    engine.SetListener(&recorder);
    // The game folder goes into the first list and "Single" into the second. With allow false the
    // call is left out and the engine keeps its initial state.
    if (allow) engine.SetAllowedFolders({Engine(game())}, {Engine(home_.path() / "Single")});
    // A plain POSIX path, unlike the engine paths inside the list. Each byte becomes one char16_t,
    // which is right for ASCII paths.
    const std::string path = (lists_.path() / "UnInst.uil").string();
    EXPECT_EQ(engine.Start(std::u16string(path.begin(), path.end())), 0u);
    recorder.WaitFinished();
    // Comes after WaitFinished, because an earlier stop could cut the run short and turn its
    // result into a failure. Once it returns the worker has ended, so the recorder can be read
    // without its lock.
    engine.Stop();
    return {recorder.states, recorder.progress};
  }
  fs::path game() const { return home_.path() / "Game"; }

  testing::TempFolder home_;
  testing::TempFolder lists_;
  testing::ScopedEnvironment environment_;
  std::mutex boxes_lock_;
  std::vector<std::string> boxes_;
};

TEST_F(UninstallEngineTest, FileRowsDeleteFilesAndEmptyFoldersOnly) {
  const fs::path g = game();
  for (const char* name : {"data.arc", "later.exe", "Full/keep.txt", "Before.txt", "sub/x.dat"}) {
    WriteFile(g / name, "x");
  }
  fs::create_directories(g / "Empty");
  const fs::path desktop = home_.path() / "Desktop";
  WriteFile(desktop / "Game.desktop", "x");
  WriteFile(desktop / "Other.desktop", "x");
  const std::string G = Engine(g);
  // A leading 0 deletes at once and 1 defers to the recorded deletions. The row for "Full" must
  // leave a folder with content alone, and DESKTOP without a name must not clear the desktop.
  // "X.DAT" finds "x.dat" although the case differs.
  const Report run =
      Run("0," + G + "\\Before.txt\n# comment\n@DELFILE\n0," + G + "\\data.arc\n1," + G +
          "\\later.exe\n0," + G + "\\Full\n0," + G + "\\Empty\n0,\"" + G +
          "\\sub\\X.DAT\"\n0,DESKTOP,Game.desktop\n0,DESKTOP\n0,COMMONPROGRAMS,Game.desktop\n");
  EXPECT_TRUE(fs::exists(g / "Before.txt"));  // rows before a section do nothing
  EXPECT_FALSE(fs::exists(g / "data.arc"));
  EXPECT_FALSE(fs::exists(g / "Empty"));
  EXPECT_TRUE(fs::exists(g / "Full" / "keep.txt"));
  EXPECT_FALSE(fs::exists(g / "sub" / "x.dat"));  // the one case variant
  EXPECT_FALSE(fs::exists(desktop / "Game.desktop"));
  EXPECT_TRUE(fs::exists(desktop / "Other.desktop"));
  // Marked for the end of the program: still there when the run has finished.
  EXPECT_TRUE(fs::exists(g / "later.exe"));
  // The final value is 0 even though the row for "Full" removed nothing: a row without effect does
  // not make the run a failure.
  EXPECT_EQ(
      run.states,
      (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
          {kUninstallStateStarted, 0}, {kUninstallStateFiles, 0}, {kUninstallStateFinished, 0}}));
  EXPECT_EQ(run.progress.back(), kUninstallProgressEnd);
  // Sorted allows repeated positions, so progress may stand still but must not go back.
  EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
  RunRecordedDeletions();
  EXPECT_FALSE(fs::exists(g / "later.exe"));
}

TEST_F(UninstallEngineTest, PathsOutsideTheAllowedFoldersAreLeftAlone) {
  const fs::path g = game();
  const testing::TempFolder outside;
  WriteFile(outside.path() / "victim.txt", "x");
  WriteFile(g / "mine.txt", "x");
  WriteFile(home_.path() / "Single" / "inside.txt", "x");
  fs::create_directory_symlink(outside.path(), g / "link");
  const std::string G = Engine(g);
  // The rows try different ways out of the allowed folders: a plain outside path, ".." steps below
  // the game folder, a path through a link, ".." from a named folder, then "Single" itself with a
  // file in it and the whole home folder.
  const std::string list = "@DELFILE\n0," + Engine(outside.path() / "victim.txt") + "\n0," + G +
                           "\\..\\..\\" + Engine(outside.path() / "victim.txt").substr(1) + "\n0," +
                           G + "\\link\\victim.txt\n0,DESKTOP,..\\Game\\mine.txt\n0," +
                           Engine(home_.path() / "Single") + "\n0," + Engine(home_.path()) + "\n";
  Run(list, false);
  EXPECT_TRUE(fs::exists(g / "mine.txt"));
  // The added row shows that the engine does delete where it may; without it the checks that
  // follow would also hold for an engine that did nothing.
  Run(list + "0," + G + "\\mine.txt\n");
  EXPECT_FALSE(fs::exists(g / "mine.txt"));
  EXPECT_TRUE(fs::exists(outside.path() / "victim.txt"));
  EXPECT_TRUE(fs::exists(home_.path() / "Single" / "inside.txt"));
  // The link is left as well, because the list named a path through it and not the link itself.
  EXPECT_TRUE(fs::is_symlink(g / "link"));
}

TEST_F(UninstallEngineTest, RegistryRowsDeleteTreesOrValues) {
  constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
  ASSERT_EQ(platform::CreateRegistryKey(kMachine, "Software\\Maker\\Game\\A\\B"),
            platform::RegistryStatus::kOk);
  ASSERT_EQ(platform::CreateRegistryKey(kMachine, "Software\\Maker\\Keep"),
            platform::RegistryStatus::kOk);
  for (const char* name : {"x", "y", "z"}) {
    ASSERT_EQ(platform::SetRegistryValue(kMachine, "Software\\Maker\\Keep", name,
                                         RegistryValue::Dword(1)),
              platform::RegistryStatus::kOk);
  }
  ASSERT_EQ(platform::SetRegistryValue(kMachine, "Software\\Maker\\Game\\A", "v",
                                       RegistryValue::String("s")),
            platform::RegistryStatus::kOk);
  const Report run =
      Run("@DELREGISTORY\nLOCAL_MACHINE,Software\\Maker\\Game\nHKEY_BOGUS,Software\\Maker\n"
          "LOCAL_MACHINE,Software\\Maker\\Keep,x,Z\nlocal_machine,Software\\Maker\n");
  EXPECT_FALSE(platform::RegistryKeyExists(kMachine, "Software\\Maker\\Game"));
  EXPECT_TRUE(platform::RegistryKeyExists(kMachine, "Software\\Maker\\Keep"));
  EXPECT_EQ(platform::ListRegistryValues(kMachine, "Software\\Maker\\Keep"),
            std::vector<std::string>{"y"});
  std::lock_guard lock(boxes_lock_);
  EXPECT_EQ(boxes_,
            (std::vector<std::string>{
                "警告: レジストリルートに無効なキーワード「HKEY_BOGUS」が記述されています。",
                "警告: レジストリルートに無効なキーワード「local_machine」が記述されています。"}));
  // Invalid rows bring up warnings, but the run still ends with 0.
  EXPECT_EQ(run.states.back(), std::make_pair(kUninstallStateFinished, 0u));
  // Called directly, the function does report a missing key as a failure.
  EXPECT_EQ(DeleteRegistryTree(kMachine, "Software\\Missing"), kUninstallFailed);
}

TEST_F(UninstallEngineTest, AMissingListFinishesWithAFailure) {
  CUnInstallerEngine engine;
  Recorder recorder;
  engine.SetListener(&recorder);
  // Start returns 0 because the list is opened during the run: a missing list shows up only in the
  // value of the finished state, and the files state is never reached.
  EXPECT_EQ(engine.Start(u"/nonexistent/UnInst.uil"), 0u);
  recorder.WaitFinished();
  EXPECT_EQ(recorder.states,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                {kUninstallStateStarted, 0}, {kUninstallStateFinished, kUninstallFailed}}));
}

// Holds the worker in the middle of the list, asks for a stop from another thread, and lets the
// worker go on. The worker must then end early and report a failure.
TEST_F(UninstallEngineTest, AStopEndsTheRunAfterTheCurrentRow) {
  std::string list = "@DELFILE\n";
  for (int i = 0; i < 200; ++i) list += "0," + Engine(game()) + "\\f" + std::to_string(i) + "\n";
  WriteFile(lists_.path() / "UnInst.uil", list);
  CUnInstallerEngine engine;
  Recorder recorder;
  std::mutex gate;
  std::condition_variable reached;
  bool halfway = false;
  bool release = false;
  // Runs on the worker. The first report at or past the middle sets halfway and waits there; later
  // ones return at once, so the worker is held a single time.
  recorder.on_progress = [&](std::uint32_t position) {
    if (position < kUninstallProgressEnd / 2) return;
    std::unique_lock lock(gate);
    if (halfway) return;
    halfway = true;
    reached.notify_all();
    reached.wait(lock, [&] { return release; });
  };
  engine.SetListener(&recorder);
  const std::string path = (lists_.path() / "UnInst.uil").string();
  ASSERT_EQ(engine.Start(std::u16string(path.begin(), path.end())), 0u);
  {
    // Waits until the worker is held, so that the stop falls in the middle of the list and not
    // before its first row.
    std::unique_lock lock(gate);
    reached.wait(lock, [&] { return halfway; });
  }
  // The stop flag is set before the worker goes on; Stop waits for it to end.
  std::thread stopper([&] { engine.Stop(); });
  // Stop blocks until the worker ends and so cannot signal that its flag is set; the pause gives
  // it time to set the flag before the worker is released.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    // Changed under the gate, so the worker cannot check the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(gate);
    release = true;
  }
  reached.notify_all();
  stopper.join();
  ASSERT_GE(recorder.progress.size(), 2u);
  // The position before the last is still short of the end: progress jumps from the row where the
  // run stopped straight to the end, so a progress bar is filled even after a stop.
  EXPECT_LT(recorder.progress[recorder.progress.size() - 2], kUninstallProgressEnd);
  EXPECT_EQ(recorder.progress.back(), kUninstallProgressEnd);
  EXPECT_EQ(recorder.states, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                 {kUninstallStateStarted, 0},
                                 {kUninstallStateFiles, 0},
                                 {kUninstallStateFinished, kUninstallFailed}}));
}

class DeleteFileOrFolderTest : public ::testing::Test {
 protected:
  ~DeleteFileOrFolderTest() override {
    // The refusal is set through a free function and would otherwise stay in force for later
    // tests.
    SetRemovalRefusal({});
    RunRecordedDeletions();
  }
  // The kind is also the file name, which the refusal test relies on. A kind not listed here, such
  // as "missing", creates nothing and just gives its path.
  fs::path Make(const std::string& kind) {
    const fs::path path = root_.path() / kind;
    if (kind == "file") WriteFile(path, "x");
    if (kind == "empty") fs::create_directories(path);
    if (kind == "full") WriteFile(path / "a" / "b.txt", "x");
    if (kind == "filelink") fs::create_symlink(outside_.path() / "target.txt", path);
    if (kind == "folderlink") fs::create_directory_symlink(outside_.path(), path);
    return path;
  }
  testing::TempFolder root_;
  testing::TempFolder outside_;
};

TEST_F(DeleteFileOrFolderTest, KindsAndFlags) {
  struct Case {
    const char* kind;
    std::uint32_t flags;
    std::uint32_t result;
    bool remains;
  };
  constexpr std::uint32_t kBoth = kDeleteFiles | kDeleteFolders;
  // A result of 1 does not mean that the path is gone: a full folder without recursion gives 1 and
  // stays, and so does anything put off until restart. Links to files follow the rule for files,
  // so kDeleteFolders alone leaves them.
  const std::vector<Case> cases = {
      {"file", kDeleteFiles, 1, false},
      {"file", kDeleteFolders, 0, true},
      {"empty", kDeleteFolders, 1, false},
      {"empty", kDeleteFiles, 0, true},
      {"full", kBoth, 1, true},  // not emptied without recursion
      {"full", kBoth | kDeleteRecursively, 1, false},
      {"full", kDeleteFolders | kDeleteRecursively, 0, true},  // its file may not go
      {"filelink", kDeleteFiles, 1, false},
      {"filelink", kDeleteFolders, 0, true},
      {"folderlink", kBoth | kDeleteRecursively, 1, false},  // the link goes, never entered
      {"missing", kBoth | kDeleteRecursively, 0, false},
      {"file", kDeleteFiles | kDeleteAtRestart, 1, true},
      {"full", kBoth | kDeleteRecursively | kDeleteAtRestart | kDeleteClearReadOnly, 1, true},
  };
  WriteFile(outside_.path() / "target.txt", "outside");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.flags));
    const fs::path path = Make(c.kind);
    EXPECT_EQ(DeleteFileOrFolder(Engine(path), c.flags), c.result);
    // Looks at the link itself; a plain exists would follow it and answer for its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.remains);
    RunRecordedDeletions();
    if ((c.flags & kDeleteAtRestart) != 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    // Several cases reuse the same name, so whatever this one left is cleared before the next
    // Make.
    fs::remove_all(path);
    EXPECT_TRUE(fs::exists(outside_.path() / "target.txt"));
  }
}

TEST_F(DeleteFileOrFolderTest, ARefusedRemovalGivesZero) {
  // The callback receives the bare name, and returning true refuses the removal. Both deletion
  // flags are set below, so the refusal is what turns the result to 0.
  SetRemovalRefusal([](std::string_view name) { return name == "file" || name == "empty"; });
  for (const char* kind : {"file", "empty"}) {
    const fs::path path = Make(kind);
    EXPECT_EQ(DeleteFileOrFolder(Engine(path), kDeleteFiles | kDeleteFolders), 0u) << kind;
    EXPECT_TRUE(fs::exists(path));
  }
}

}  // namespace
}  // namespace kve
