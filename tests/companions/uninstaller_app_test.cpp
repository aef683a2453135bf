/*
 * Runs the uninstaller's start-up through its paths: clone and stop, stop without a word, show a
 * failure box, or run the dialog as the clone. The fixture hands InitInstance a set of operations
 * that write into a Trace instead of copying or starting programs, and after ExitInstance the
 * tests compare that Trace. Named locks are taken and looked up for real, after XDG_RUNTIME_DIR
 * has been pointed at a temporary folder. The last test needs no app: it loads the texts under two
 * locales and catches the message boxes with a scripted responder.
 */
#include "companions/uninstaller/uninstaller_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text/localised_text.h"
#include "platform/dialogs/message_box.h"
#include "platform/system/named_objects.h"
#include "shell/single_instance.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// What the start-up did, through operations that only record.
struct Trace {
  bool cloned = false;
  bool started = false;
  std::string started_with;
  std::string dialog_folder;
  std::vector<std::string> boxes;
  // Sampled inside the run_dialog callback, because a look after InitInstance has returned could
  // not tell what was held during the dialog.
  bool locks_held_at_dialog = false;
};

class UninstallerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XDG rules want a runtime folder that only its owner can enter, hence 0700.
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
  }

  // The callbacks keep a reference to trace, so it must outlive the app that gets them; the flags
  // are captured by value.
  UninstallerOperations Operations(Trace& trace, bool engine_beside, bool clone_ok, bool start_ok,
                                   bool ready) {
    UninstallerOperations operations;
    // Only this exact path counts, so looking for the engine anywhere but beside /game/uninstaller
    // finds nothing.
    operations.file_exists = [engine_beside](const std::string& path) {
      return engine_beside && path == "/game/KVEForInstalling";
    };
    // The path is filled in even when the copy is to fail, so the return value alone reports the
    // failure.
    operations.clone_to_temp = [&trace, clone_ok](std::string& clone) {
      trace.cloned = true;
      clone = "/private/uninstaller";
      return clone_ok;
    };
    operations.start_clone = [&trace, start_ok](const std::string&, const std::string& folder) {
      trace.started = true;
      trace.started_with = folder;
      return start_ok;
    };
    operations.wait_for_clone_ready = [ready] { return ready; };
    operations.run_dialog = [&trace](const std::string& folder) {
      trace.dialog_folder = folder;
      // One missing lock makes the whole result false.
      trace.locks_held_at_dialog = platform::NamedLock::Exists(kUninstallerRunningLock) &&
                                   platform::NamedLock::Exists(EngineMutexName()) &&
                                   platform::NamedLock::Exists(kCloneSynchronisationLock);
    };
    operations.show_failure = [&trace](std::string_view key) { trace.boxes.emplace_back(key); };
    return operations;
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
};

// Arguments x engine lock held elsewhere x engine file beside: clone or not, and which box.
TEST_F(UninstallerStartTest, TheStartUpDecidesWhetherToClone) {
  struct Case {
    std::vector<std::string> arguments;
    bool engine_runs;
    bool engine_beside;
    bool clones;
  };
  // Rows six and seven differ only in the engine file: a start from the launcher gets past a held
  // engine lock, but not past the file beside it. The last row shows that a similar word does not
  // count as a launcher start.
  const Case cases[] = {
      {{}, false, false, true},
      {{}, true, false, false},
      {{}, false, true, false},
      {{"main"}, false, false, true},  // "main" alone counts as no argument
      {{"Main", "/x"}, false, false, true},
      {{"CallFromLauncher"}, true, false, true},
      {{"CallFromLauncher"}, true, true, false},
      {{"calllauncher"}, true, false, false},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the lock is given up after each row; rows six to eight each
    // expect to create it anew.
    std::unique_ptr<platform::NamedLock> engine;
    if (c.engine_runs) {
      // Held here stands for another process: the start-up cannot take it.
      ASSERT_EQ(platform::NamedLock::TryCreate(EngineMutexName(), engine),
                platform::NamedLock::Attempt::kCreated);
    }
    Trace trace;
    CUnInstallerApp app;
    // False is expected whether or not a clone was started, since in neither case does this
    // process go on to a dialog.
    EXPECT_FALSE(app.InitInstance(c.arguments, "/game/uninstaller",
                                  Operations(trace, c.engine_beside, true, true, true)));
    app.ExitInstance();
    EXPECT_EQ(trace.cloned, c.clones) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(trace.started, c.clones);
    // The clone is told the folder of the program path: /game/uninstaller gives /game.
    EXPECT_EQ(trace.started_with, c.clones ? "/game" : "");
    EXPECT_TRUE(trace.boxes.empty());
    EXPECT_TRUE(trace.dialog_folder.empty());
  }
}

TEST_F(UninstallerStartTest, EachFailureShowsItsBox) {
  struct Case {
    bool clone_ok;
    bool start_ok;
    bool ready;
    const char* box;
  };
  // Each row fails one step and lets the others succeed, so the box can only come from that step.
  const Case cases[] = {
      {false, true, true, "SELFCLONINGHASBEENFAILED"},
      {true, false, true, "EXECUTIONOFCLONEHASBEENFAILED"},
      {true, true, false, "EXECUTIONOFCLONEMAYHAVEFAILED"},
  };
  for (const Case& c : cases) {
    Trace trace;
    CUnInstallerApp app;
    app.InitInstance({}, "/game/uninstaller",
                     Operations(trace, false, c.clone_ok, c.start_ok, c.ready));
    app.ExitInstance();
    // Comparing the whole list also catches a second box.
    EXPECT_EQ(trace.boxes, std::vector<std::string>{c.box});
  }
}

// The clone holds all three locks while its dialog runs, also with an engine lock that the
// starter handed over; it lets go of them at the end.
TEST_F(UninstallerStartTest, TheCloneHoldsTheLocksWhileItsDialogRuns) {
  Trace trace;
  CUnInstallerApp app;
  // "main" followed by a folder makes this process the clone. The dialog must get /game from the
  // arguments, not /private from the program path.
  app.InitInstance({"main", "/game"}, "/private/uninstaller",
                   Operations(trace, false, true, true, true));
  EXPECT_EQ(trace.dialog_folder, "/game");
  EXPECT_TRUE(trace.locks_held_at_dialog);
  EXPECT_FALSE(trace.cloned);
  app.ExitInstance();
  EXPECT_FALSE(platform::NamedLock::Exists(kUninstallerRunningLock));
  EXPECT_FALSE(platform::NamedLock::Exists(kCloneSynchronisationLock));
}

TEST(UninstallerTextsTest, TheTextsComeInTheInterfaceLanguageAndUnknownKeysStand) {
  testing::ScopedEnvironment environment;
  std::vector<platform::MessageBoxRequest> shown;
  platform::SetMessageBoxesScripted(true);
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    shown.push_back(request);
    return 1;
  });
  // The language is read when the texts are loaded, so the variable is set before each load.
  environment.Set("LC_ALL", "ja_JP.UTF-8");
  ASSERT_TRUE(LoadUninstallerTexts());
  MessageBoxByKey(0, "SELFCLONINGHASBEENFAILED", "PRODUCTNAME_SHOW", kBoxIconStop);
  environment.Set("LC_ALL", "C");
  ASSERT_TRUE(LoadUninstallerTexts());
  MessageBoxByKey(0, "UNINSTALLATIONISCOMPLETED", "NO SUCH KEY", 0);
  // Undone before the size is asserted, because a failed ASSERT leaves the test at once and the
  // responder refers to the local list.
  platform::SetMessageBoxResponder({});
  platform::SetMessageBoxesScripted(false);
  FreeLocalisedTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "アンインストーラの複製に失敗しました。");
  EXPECT_EQ(shown[0].caption, "Brindlecove");
  EXPECT_EQ(shown[0].icon, platform::BoxIcon::kError);
  EXPECT_EQ(shown[1].text, "Uninstallation has been completed.");
  // A key without a text is shown as it stands.
  EXPECT_EQ(shown[1].caption, "NO SUCH KEY");
  EXPECT_EQ(shown[1].icon, platform::BoxIcon::kNone);
}

}  // namespace
}  // namespace kve
