/*
 * Checks how a folder and a command line become a program launch, then starts real shell scripts
 * in a temporary folder to see what happens to them. The scripts report through small files there,
 * which the tests read once the start returns or poll for a limited time when it does not wait. A
 * message box responder plays the user when a start fails, and helper threads act while the
 * calling thread is held up in the wait.
 */
#include "shell/external_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/path.h"
#include "platform/system/named_objects.h"
#include "platform/window/window.h"
#include "shell/engine_file_services.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/text_file.h"

namespace kve::testing {
namespace {

namespace fs = std::filesystem;

TEST(ComposeProgramLaunchTest, SplitsAtTheFirstProgramEndAndPlacesTheProgram) {
  struct Case {
    std::optional<std::string> folder;
    std::string command_line;
    std::optional<std::string> working_folder;
    std::string program_path;
    std::string current_folder;
    std::vector<std::string> arguments;
  };
  // A missing folder means this data folder, whose closing backslash is left off the current
  // folder, while a given folder is kept as written. A separator is added to the program path only
  // where none stands. A folder ending in the bytes 95 5C still gets one, because that 5C is half
  // of a character. The split comes at the first ".exe", so "b.exe" further on stays an argument.
  const std::string data = "C:\\Game\\";
  // "\x83\x65" is a Shift-JIS character whose second byte is no letter; "\x95\x5C" ends in a
  // byte that reads as a backslash.
  const std::vector<Case> cases = {
      {"D:\\Tools", "tool.exe -v", std::nullopt, "D:\\Tools\\tool.exe", "D:\\Tools", {"-v"}},
      {"D:\\Tools\\",
       "tool.exe a b.exe c",
       std::nullopt,
       "D:\\Tools\\tool.exe",
       "D:\\Tools\\",
       {"a", "b.exe", "c"}},
      {std::nullopt,
       "bin\\tool.exe \"x y\" \"\"",
       std::nullopt,
       "C:\\Game\\bin\\tool.exe",
       "C:\\Game",
       {"x y", ""}},
      {std::nullopt, "readme.txt", std::nullopt, "C:\\Game\\readme.txt", "C:\\Game", {}},
      {std::nullopt, "tool.exe", std::nullopt, "C:\\Game\\tool.exe", "C:\\Game", {}},
      {std::nullopt, "tool.exe  two", "E:\\Work", "C:\\Game\\tool.exe", "E:\\Work", {"two"}},
      {"D:\\", "\x83\x65.exe \x95\x5C", std::nullopt, "D:\\\x83\x65.exe", "D:\\", {"\x95\x5C"}},
      {"D:\\\x95\x5C", "t.exe", std::nullopt, "D:\\\x95\x5C\\t.exe", "D:\\\x95\x5C", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    const std::optional<ProgramLaunch> launch =
        ComposeProgramLaunch(c.folder, c.command_line, c.working_folder, data);
    // Stops before an empty result is dereferenced below.
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(launch->program_path, c.program_path);
    EXPECT_EQ(launch->current_folder, c.current_folder);
    EXPECT_EQ(launch->arguments, c.arguments);
  }
}

TEST(ComposeProgramLaunchTest, RefusesAProgramOrPathThatWouldNotFit) {
  const std::string data = "C:\\G\\";  // 5 bytes
  struct Case {
    std::size_t program_bytes;
    bool fits;
  };
  // The program part and the path both count their terminator.
  for (const Case& c : std::vector<Case>{{779 - 5, true}, {780 - 5, false}}) {
    // The 4 bytes of ".exe" belong to the stated length. The " x" after it is an argument and does
    // not count.
    const std::string program = std::string(c.program_bytes - 4, 'a') + ".exe";
    EXPECT_EQ(ComposeProgramLaunch(std::nullopt, program + " x", std::nullopt, data).has_value(),
              c.fits)
        << c.program_bytes;
  }
  // With both folders empty, the path is the program part alone, so the same limit appears at 779
  // and 780 bytes.
  EXPECT_TRUE(ComposeProgramLaunch("", std::string(779, 'a'), std::nullopt, "").has_value());
  EXPECT_FALSE(ComposeProgramLaunch("", std::string(780, 'a'), std::nullopt, "").has_value());
}

void WriteFile(const fs::path& path, const std::string& text, bool executable) {
  // The temporary stream closes at the end of this statement. Linux refuses to execute a file that
  // is still open for writing, so the script must be closed before it is started.
  std::ofstream(path) << text;
  fs::permissions(
      path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

class ExternalProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetFileServiceHost(&host_);
    fs::create_directories(folder_.path() / "work");
    // Records its arguments one to a line and its working folder, then exits with the code in
    // EXIT_WITH (its file) or kills itself.
    WriteFile(folder_.path() / "stub.exe",
              "#!/bin/sh\n"
              "out=\"" +
                  (folder_.path() / "record.txt").string() +
                  "\"\n"
                  ": > \"$out\"\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n"
                  "echo \"cwd=$(pwd)\" >> \"$out\"\n"
                  "code=$(cat \"" +
                  (folder_.path() / "code.txt").string() +
                  "\" 2>/dev/null)\n"
                  "[ \"$code\" = kill ] && kill -KILL $$\n"
                  "exit ${code:-0}\n",
              true);
    // Executable, but without a "#!" line, so the kernel refuses to run it. A shell would accept
    // it and leave ran.txt behind, which reveals a start that went through a shell.
    WriteFile(folder_.path() / "plain.exe", "echo ran > ran.txt\n", true);
  }
  void TearDown() override {
    // A responder set by a test refers to that test's local variables, so it must not outlive the
    // test, even one that stopped early.
    platform::SetMessageBoxResponder({});
    SetFileServiceHost(nullptr);
    ShellTest::TearDown();
  }

  // A start of the program in the test's folder that waits for it.
  ExternalProgramStart Waiting(const std::string& command_line) const {
    ExternalProgramStart start;
    start.folder = Folder();
    start.command_line = command_line;
    start.wait = true;
    return start;
  }
  // In the engine's path form, ending in a separator: the desktop test appends a file name to it
  // directly.
  std::string Folder() const { return platform::PosixToEngineFolder(folder_.path().string()); }
  std::string Record() const { return ReadTextFile(folder_.path() / "record.txt"); }
  // The stub reads this file when it runs, so the code must be set before the start. The word
  // "kill" makes it end by a signal, and without the file it exits with 0.
  void SetExitCode(const std::string& code) const {
    std::ofstream(folder_.path() / "code.txt") << code;
  }

  TempFolder folder_;
  EngineFileServiceHost host_;
};

TEST_F(ExternalProgramTest, ArgumentsArriveVerbatimAndTheExitCodeComesBack) {
  SetExitCode("23");
  ExternalProgramStart start;
  start.folder = Folder();
  // No shell may touch this line. "$(touch x)" is just split at its space into two arguments,
  // single quotes are ordinary characters, a newline inside double quotes is kept, "" gives an
  // empty argument and \" gives a plain quote.
  start.command_line = "stub.exe a;b $(touch x) `touch y` \"q r\" 'z' \"new\nline\" \"\" \\\"";
  start.wait = true;
  std::uint32_t exit_code = 0;
  ASSERT_EQ(StartExternalProgram(start, "", &exit_code), 1u);
  EXPECT_EQ(exit_code, 23u);
  // The script prints its real working folder, which can differ from the temporary path if that
  // leads through a symbolic link.
  const std::string folder = fs::canonical(folder_.path()).string();
  const std::string record = Record();
  EXPECT_EQ(record,
            "[a;b]\n[$(touch]\n[x)]\n[`touch]\n[y`]\n[q r]\n['z']\n[new\nline]\n[]\n[\"]\n"
            "cwd=" +
                folder + "\n");
  // These files would exist if the substitutions in the command line had been carried out.
  EXPECT_FALSE(fs::exists(folder_.path() / "x"));
  EXPECT_FALSE(fs::exists(folder_.path() / "y"));
}

TEST_F(ExternalProgramTest, WorkingFolderSignalExitAndNoWait) {
  SetExitCode("kill");
  ExternalProgramStart start;
  start.folder = Folder();
  start.command_line = "stub.exe";
  // Differs from the program's folder, so the recorded folder shows which of the two was used.
  start.working_folder = platform::PosixToEnginePath((folder_.path() / "work").string());
  start.wait = true;
  std::uint32_t exit_code = 0;
  ASSERT_EQ(StartExternalProgram(start, "", &exit_code), 1u);
  // An end by a signal is reported the way shells do it, as 128 plus the signal number: 128 + 9 =
  // 137 here.
  EXPECT_EQ(exit_code, 128u + SIGKILL);
  EXPECT_NE(Record().find("cwd=" + fs::canonical(folder_.path() / "work").string() + "\n"),
            std::string::npos);

  // Without a folder the program is taken in the data folder.
  SetExitCode("0");
  // The earlier run left a record with a "cwd=" line, which the polling below would take for the
  // new one.
  fs::remove(folder_.path() / "record.txt");
  start = {};
  start.command_line = "stub.exe";
  ASSERT_EQ(StartExternalProgram(start, Folder(), nullptr), 1u);
  // This start does not wait, so the script may still be running when the call returns. The loop
  // allows it about 5 seconds.
  for (int i = 0; i < 500 && Record().find("cwd=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(Record().find("cwd=" + fs::canonical(folder_.path()).string() + "\n"),
            std::string::npos);
}

// A file that is no program, or no file at all, is not started; the boxes decide the retries.
TEST_F(ExternalProgramTest, FailedStartsFollowTheAnswers) {
  struct Case {
    std::string command_line;
    std::optional<std::string> error_text;
    bool retry_question;
    std::vector<int> answers;  // to the boxes in turn
    int boxes;
  };
  // Without an error text no box appears, even if the retry question is on. OK in the error box
  // tries again, and Cancel leads to the retry question, where Yes gives up and No tries again.
  // Cancel, No, Cancel, Yes therefore makes two attempts and four boxes. With the question off,
  // one box ends it.
  const std::vector<Case> cases = {
      {"plain.exe", std::nullopt, true, {}, 0},
      {"missing.exe", "no tool", false, {kBoxAnswerOk}, 1},
      {"plain.exe", "no tool", true, {kBoxAnswerCancel, kBoxAnswerYes}, 2},
      {"plain.exe",
       "no tool",
       true,
       {kBoxAnswerOk, kBoxAnswerOk, kBoxAnswerCancel, kBoxAnswerYes},
       4},
      {"plain.exe",
       "no tool",
       true,
       {kBoxAnswerCancel, kBoxAnswerNo, kBoxAnswerCancel, kBoxAnswerYes},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line + " " + std::to_string(c.answers.size()));
    std::vector<std::string> texts;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
      texts.push_back(request.text);
      // Past the end of the list the answer is Yes, which gives up at the retry question. A
      // surplus box then shows in the count below.
      return texts.size() <= c.answers.size() ? c.answers[texts.size() - 1] : kBoxAnswerYes;
    });
    ExternalProgramStart start;
    start.folder = Folder();
    start.command_line = c.command_line;
    start.error_text = c.error_text;
    start.retry_question = c.retry_question;
    start.wait = true;
    EXPECT_EQ(StartExternalProgram(start, "", nullptr), 0u);
    EXPECT_EQ(static_cast<int>(texts.size()), c.boxes);
    if (!texts.empty()) {
      EXPECT_EQ(texts[0], "no tool");
    }
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "ran.txt"));

  // The default responder would answer OK for ever: one box, then the start gives up.
  platform::SetMessageBoxResponder({});
  ExternalProgramStart start;
  start.folder = Folder();
  start.command_line = "plain.exe";
  start.error_text = "no tool";
  start.retry_question = true;
  EXPECT_EQ(StartExternalProgram(start, "", nullptr), 0u);
}

// After the program, the wait goes on while the uninstaller's lock is held.
TEST_F(ExternalProgramTest, TheUninstallerWaitLastsWhileItsLockIsHeld) {
  SetUninstallerMutexName("kve-test-game");
  std::unique_ptr<platform::NamedLock> lock;
  ASSERT_EQ(platform::NamedLock::TryCreate(GetUninstallerMutexName(), lock),
            platform::NamedLock::Attempt::kCreated);
  std::atomic<bool> released = false;
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Set before the lock is released, so a start that returns after seeing the lock free must
    // find it true. In the reverse order the check could run in between and fail.
    released = true;
    lock.reset();
  });
  ExternalProgramStart start = Waiting("stub.exe");
  start.wait_for_uninstaller = true;
  // A failure here must not leave the test early, because destroying a thread that was not joined
  // ends the process.
  EXPECT_EQ(StartExternalProgram(start, "", nullptr), 1u);
  EXPECT_TRUE(released);
  holder.join();
}

// A quit message during the wait ends the engine; the program runs on.
TEST_F(ExternalProgramTest, AQuitDuringTheWaitEndsTheEngine) {
  WriteFile(folder_.path() / "slow.exe", "#!/bin/sh\nsleep 0.3\necho done > done.txt\n", true);
  // Posted before the start, so the message is already queued when the wait begins.
  platform::PostQuit(0);
  ExternalProgramStart start = Waiting("slow.exe");
  EXPECT_THROW(StartExternalProgram(start, "", nullptr), UserQuitRequest);
  // The program sleeps for 0.3 seconds first, so the missing file shows that the exception did not
  // wait for its end. The later polling shows that the program was not stopped either.
  EXPECT_FALSE(fs::exists(folder_.path() / "done.txt"));
  for (int i = 0; i < 500 && !fs::exists(folder_.path() / "done.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(folder_.path() / "done.txt"));
}

// While it waits the main window is hidden and its messages are handled; then it shows again.
TEST_F(ExternalProgramTest, TheHiddenWindowKeepsHandlingMessagesDuringTheWait) {
  ASSERT_EQ(CreateMainWindow(), 1);
  ASSERT_EQ(ShowMainWindow(true), 1u);
  // Handles the messages from showing the window before the input events are counted.
  ASSERT_GE(PumpMessages(), 0);
  const fs::path started = folder_.path() / "started.txt";
  const fs::path finish = folder_.path() / "finish.txt";
  // The script reports that it runs and then loops until the finish file exists, so it is still
  // running when the watcher looks at the window.
  WriteFile(folder_.path() / "slow.exe",
            "#!/bin/sh\n: > \"" + started.string() + "\"\nwhile [ ! -e \"" + finish.string() +
                "\" ]; do sleep 0.01; done\n",
            true);
  // 2 is neither shown nor hidden, so the check for 0 cannot pass without a sample.
  std::atomic<std::uint32_t> shown_during = 2;
  const int events_before = services_.input_events;
  // A second thread is needed because this one stays inside the start call until the program ends.
  std::thread watcher([&] {
    for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The sample and the key message both come before the finish file. Once that exists, the
    // program may end and the window show again.
    shown_during = IsMainWindowShown();
    platform::PostWindowMessage(GetMainWindow(), platform::kMsgKeyDown, 0x41, 1);
    // Written even if the script did not report within about 5 seconds, so that the script's loop
    // can end.
    std::ofstream(finish) << "";
  });
  ExternalProgramStart start = Waiting("slow.exe");
  start.hide_main_window = true;
  EXPECT_EQ(StartExternalProgram(start, "", nullptr), 1u);
  watcher.join();
  EXPECT_EQ(shown_during, 0u);
  EXPECT_EQ(IsMainWindowShown(), 1u);
  EXPECT_GT(services_.input_events, events_before);
  DestroyMainWindow();
}

// The handlers started by this process that have ended and not been collected.
int ZombieOpeners() {
  int zombies = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string stat = ReadTextFile(entry.path() / "stat");
    // The name field may itself contain spaces or brackets, so parsing begins after the last
    // bracket. From "42 (xdg-open) Z 17" it reads state Z and parent 17. Entries that are not
    // processes have no such field and are skipped.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(xdg-open)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // Only children of this process count, since other programs on the machine may have handlers
    // of the same name.
    if (parent == getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

TEST_F(ExternalProgramTest, TheDesktopOpensUrlsAndAbsolutePaths) {
  const fs::path bin = folder_.path() / "bin";
  fs::create_directories(bin);
  const fs::path opened = folder_.path() / "opened.txt";
  // Each argument goes on a line of its own in brackets, so an address with a space shows whether
  // it arrived in one piece.
  WriteFile(bin / "xdg-open",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"" + opened.string() +
                "\"; done\n",
            true);
  WriteFile(folder_.path() / "manual.txt", "read me", false);
  // A handler would read a bare "-n" as an option. The expected result is its absolute path, which
  // begins with a slash.
  WriteFile(folder_.path() / "-n", "an option's name", false);
  // The script's folder comes first, so it is found before any handler installed on the system.
  environment_.Set("PATH", bin.string() + ":/usr/bin:/bin");
  const std::string data = Folder();
  const std::string real = fs::canonical(folder_.path()).string();

  struct Case {
    std::string target;
    std::uint32_t result;
    std::string opened;  // what the handler got; empty: not started
  };
  // The last two rows are refused before a handler starts: a file that does not exist and an
  // address containing a newline.
  const std::vector<Case> cases = {
      {"https://example.test/a b?c=$(x);d", 1, "[https://example.test/a b?c=$(x);d]\n"},
      {"mailto:someone@example.test", 1, "[mailto:someone@example.test]\n"},
      {"manual.txt", 1, "[" + real + "/manual.txt]\n"},
      {"-n", 1, "[" + real + "/-n]\n"},
      {data + "manual.txt", 1, "[" + real + "/manual.txt]\n"},
      {"missing.txt", 0, ""},
      {"https://example.test/\nline", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The script appends to this file, so output from the previous row would mix with this one's.
    fs::remove(opened);
    ASSERT_EQ(OpenWithDesktop(c.target, data), c.result);
    if (c.result != 0) {
      // The call does not wait for the handler, so its output may come later. Refused targets are
      // not polled for.
      for (int i = 0; i < 500 && ReadTextFile(opened).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    EXPECT_EQ(ReadTextFile(opened), c.opened);
  }
  int zombies = ZombieOpeners();
  // Ended handlers may take a moment to be collected, so about 2 seconds are allowed before
  // leftovers count as a failure.
  for (int i = 0; i < 200 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = ZombieOpeners();
  }
  EXPECT_EQ(zombies, 0);

  // This folder is empty, so no handler can be found and even an existing file gives 0.
  environment_.Set("PATH", (folder_.path() / "work").string());
  EXPECT_EQ(OpenWithDesktop("manual.txt", data), 0u);
}

}  // namespace
}  // namespace kve::testing
