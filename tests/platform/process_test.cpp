/*
 * Starts real child programs and checks what they were given and how their end is reported. Most
 * children are shell scripts that write what they see into files in a temporary folder, which the
 * test reads once the child has ended. The last test joins this with private folders: it makes
 * two, copies a program into one and runs it from there. The tests rely on /bin/sh, /bin/true and
 * Linux's /proc.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/private_folder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

namespace fs = std::filesystem;

// A missing or empty file gives an empty string; the session check below relies on this when ps
// printed nothing.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program is given by its full path and the argument list starts with the child's own name,
// "sh". The script travels as a single argument, so the shell alone splits it.
Process::StartResult StartShell(const std::string& script, const std::string& folder,
                                std::unique_ptr<Process>& out) {
  return Process::Start("/bin/sh", {"sh", "-c", script}, folder, out);
}

TEST(ProcessTest, TheChildRunsInItsFolderAndItsStatusIsReported) {
  testing::TempFolder folder;
  std::unique_ptr<Process> child;
  ASSERT_EQ(StartShell("pwd > where.txt; exit 7", folder.path().string(), child),
            Process::StartResult::kStarted);
  EXPECT_EQ(child->Wait(-1), 7);
  // The system hands out a child's status only once, so a second wait must answer from what the
  // first one kept.
  EXPECT_EQ(child->Wait(0), 7);
  // The temporary folder may be reached through a link while the shell reports the resolved path,
  // hence canonical(). The newline comes from pwd.
  EXPECT_EQ(ReadAll(folder.path() / "where.txt"), fs::canonical(folder.path()).string() + "\n");

  // $$ is the shell's own process id, so it ends itself by a signal. Such an end is reported as
  // 128 plus the signal number, here 128 + 15 = 143, as shells do.
  ASSERT_EQ(StartShell("kill -TERM $$", "", child), Process::StartResult::kStarted);
  EXPECT_EQ(child->Wait(-1), 128 + SIGTERM);
}

TEST(ProcessTest, AWaitEndsAtItsTimeOutWhileTheChildRuns) {
  std::unique_ptr<Process> child;
  // With exec, sleep takes the shell's place and process id, so the kill below ends sleep itself
  // and leaves no process behind.
  ASSERT_EQ(StartShell("exec sleep 30", "", child), Process::StartResult::kStarted);
  // No value means the child is still running; the object stays valid and can be waited on again.
  EXPECT_EQ(child->Wait(20), std::nullopt);
  kill(child->id(), SIGKILL);
  EXPECT_EQ(child->Wait(-1), 128 + SIGKILL);
}

// Only descriptors 0 to 2 reach the child; its signal mask is empty and ignored signals are back
// at their defaults; it leads a session of its own.
TEST(ProcessTest, TheChildInheritsNoDescriptorsSignalsOrSession) {
  testing::TempFolder folder;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);  // not close-on-exec
  // A blocked signal and an ignored one would both pass through fork and exec into the child
  // unless the start resets them, so both are set up here in the parent.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  sigaction(SIGUSR2, &ignore, &old_action);

  std::unique_ptr<Process> child;
  const std::string script =
      "ls /proc/self/fd > fds.txt; grep -E '^(SigBlk|SigIgn)' "
      "/proc/self/status > signals.txt; ps -o sid= -p $$ > sid.txt; "
      "echo $$ > pid.txt";
  const Process::StartResult started = StartShell(script, folder.path().string(), child);
  // Signals and descriptors are put back before the first assertion on the start, since a failing
  // ASSERT leaves the test at once and later tests would run with the changed state.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR2, &old_action, nullptr);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  ASSERT_EQ(started, Process::StartResult::kStarted);
  ASSERT_EQ(child->Wait(-1), 0);

  // ls lists 0-2 and the folder it reads itself.
  std::istringstream fds(ReadAll(folder.path() / "fds.txt"));
  int count = 0;
  for (std::string fd; fds >> fd;) ++count;
  // Had the two pipe ends been inherited, the count would be 6.
  EXPECT_EQ(count, 4) << ReadAll(folder.path() / "fds.txt");
  const std::string signals = ReadAll(folder.path() / "signals.txt");
  EXPECT_NE(signals.find("SigBlk:\t0000000000000000"), std::string::npos) << signals;
  EXPECT_EQ(signals.find("SigIgn:\t0000000000000200"), std::string::npos) << signals;
  const std::string sid = ReadAll(folder.path() / "sid.txt");
  // Skipped if ps gave no output. A session leader's session id equals its process id, which the
  // script wrote with $$.
  if (!sid.empty()) {
    EXPECT_EQ(std::stoi(sid), std::stoi(ReadAll(folder.path() / "pid.txt")));
  }
}

TEST(ProcessTest, AFailedStartIsReported) {
  testing::TempFolder folder;
  // Executable but without a "#!" line, so the kernel refuses it as a program; functions such as
  // execvp would pass it to a shell instead.
  const fs::path script = folder.Write("script", "echo started > started.txt\n");
  fs::permissions(script, fs::perms::owner_all);
  // Has a proper "#!" line, so only the missing execute permission can stop it.
  const fs::path plain = folder.Write("plain", "#!/bin/sh\necho hi\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string program;
    std::string working_folder;
    Process::StartResult result;
  };
  // In the last case the program exists and the working folder doesn't. The result is kMissing as
  // well, so callers can't tell from it which of the two was absent.
  const Case cases[] = {
      {(folder.path() / "missing").string(), "", Process::StartResult::kMissing},
      {"sh", "", Process::StartResult::kMissing},                 // no search of the path
      {script.string(), "", Process::StartResult::kWrongFormat},  // never handed to a shell
      {folder.path().string(), "", Process::StartResult::kNotExecutable},
      {"/bin/true", (folder.path() / "missing").string(), Process::StartResult::kMissing},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Process> child;
    EXPECT_EQ(Process::Start(c.program, {c.program}, c.working_folder, child), c.result)
        << c.program;
    EXPECT_EQ(child, nullptr);
  }
  if (geteuid() != 0) {
    std::unique_ptr<Process> child;
    EXPECT_EQ(Process::Start(plain.string(), {"plain"}, "", child),
              Process::StartResult::kNotExecutable);
  }
  EXPECT_FALSE(fs::exists(folder.path() / "started.txt"));
}

// The private folder is new, the user's alone, on a file system that runs programs, and a
// program copied in runs from there.
TEST(PrivateFolderTest, AProgramCopiedIntoAPrivateFolderRuns) {
  testing::TempFolder runtime;
  testing::ScopedEnvironment environment;
  chmod(runtime.path().c_str(), 0700);
  environment.Set("XDG_RUNTIME_DIR", runtime.path().string());
  const std::optional<std::string> first = MakePrivateProgramFolder();
  const std::optional<std::string> second = MakePrivateProgramFolder();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  struct stat info {};
  // lstat doesn't follow links, so this proves that the path is itself a folder and not a link to
  // one.
  ASSERT_EQ(lstat(first->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_TRUE(CopyProgramInto("/bin/true", *first, "copied"));
  ASSERT_EQ(lstat((*first + "/copied").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // file_size follows links, so if /bin/true is a link the copy must still hold the whole program
  // behind it.
  EXPECT_EQ(fs::file_size(*first + "/copied"), fs::file_size("/bin/true"));
  std::unique_ptr<Process> child;
  ASSERT_EQ(Process::Start(*first + "/copied", {"copied"}, *first, child),
            Process::StartResult::kStarted);
  EXPECT_EQ(child->Wait(-1), 0);

  // Nothing is left behind by a copy that fails, nor under a name that would leave the folder.
  EXPECT_FALSE(CopyProgramInto(*first + "/missing", *first, "other"));
  EXPECT_FALSE(CopyProgramInto("/bin/true", *first, "../escaped"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*first)) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"copied"});
  // MakePrivateProgramFolder returns plain paths that own nothing, so removing the folders is left
  // to the caller.
  fs::remove_all(*first);
  fs::remove_all(*second);
}

}  // namespace
}  // namespace kve::platform
