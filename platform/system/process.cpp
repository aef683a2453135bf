/*
 * Children are started with posix_spawn, and a Process object holds just the process id and, once
 * collected, the exit status. The kernel hands out that status a single time, so Wait stores it,
 * and Release starts a collecting thread only when none is stored. Start and ReplaceRunning both
 * insist on an absolute path, which FindOnSearchPath can supply from a bare name. Start passes on
 * the process-wide environment as it stands at that moment, so a variable must be taken out with
 * TakeEnvironmentVariable before the child is started.
 */
#include "platform/system/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/system/time.h"

extern char** environ;

namespace kve::platform {
namespace {

// Pause between two looks at the child in Wait: a longer one reports an exit later, a shorter one
// wakes the processor more often.
constexpr std::uint32_t kPollMs = 2;

Process::StartResult FromError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Process::StartResult::kMissing;
    case EACCES:
    case EPERM:
      return Process::StartResult::kNotExecutable;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR:
      return Process::StartResult::kWrongFormat;
    default:
      return Process::StartResult::kFailed;
  }
}

// Owners of the spawn descriptions, destroyed on every return.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A copy would destroy the same two descriptions twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Process::StartResult Process::Start(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& working_folder,
                                    std::unique_ptr<Process>& out) {
  if (program.empty() || program.front() != '/') return StartResult::kMissing;
  SpawnSetup setup;
  if (!working_folder.empty() &&
      posix_spawn_file_actions_addchdir_np(&setup.actions, working_folder.c_str()) != 0) {
    return StartResult::kFailed;
  }
  // Descriptors the starter opened without close-on-exec would otherwise stay open in the child.
  if (posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) != 0) {
    return StartResult::kFailed;
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t all;
  sigfillset(&all);
  // A signal mask and ignored signals survive an exec, so both are reset here. Each attribute
  // takes effect only when its flag is set as well.
  if (posix_spawnattr_setsigmask(&setup.attributes, &empty) != 0 ||
      posix_spawnattr_setsigdefault(&setup.attributes, &all) != 0 ||
      posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETSID) != 0) {
    return StartResult::kFailed;
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The list borrows the strings of arguments, so these must outlive the call; a null pointer has
  // to end it.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (error != 0) return FromError(error);
  out.reset(new Process(pid));
  return StartResult::kStarted;
}

std::optional<int> Process::Wait(std::int64_t timeout_ms) {
  // The id is free for reuse once its status is collected, so waitpid must not be asked about it
  // again.
  if (status_) return status_;
  const std::uint64_t start = GetMonotonicNanoseconds();
  for (;;) {
    int raw = 0;
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      // An exit code of 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    // The clock is checked after the look at the child, so a time-out of 0 still asks once.
    const std::uint64_t elapsed_ms = (GetMonotonicNanoseconds() - start) / 1000000;
    if (timeout_ms >= 0 && elapsed_ms >= static_cast<std::uint64_t>(timeout_ms)) {
      return std::nullopt;
    }
    SleepMilliseconds(kPollMs);
  }
}

void Process::Release(std::unique_ptr<Process> child) {
  if (!child || child->status_) return;
  // The id is copied into the thread because child is destroyed when this function returns.
  std::thread([pid = child->pid_] {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void Process::ReplaceRunning(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& name, const std::string& value) {
  if (program.empty() || program.front() != '/' || name.empty() ||
      name.find('=') != std::string::npos) {
    return;
  }
  const std::string assignment = name + "=" + value;
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The comparison includes the "=": for the name "AB", an entry "AB=1" is dropped but "ABC=1"
    // stays.
    if (text.substr(0, name.size() + 1) != assignment.substr(0, name.size() + 1)) {
      environment.push_back(*entry);
    }
  }
  environment.push_back(const_cast<char*>(assignment.c_str()));
  environment.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execve(program.c_str(), argv.data(), environment.data());
}

std::optional<std::string> Process::TakeEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied first, since the pointer from getenv may not outlive unsetenv.
  std::string taken(value);
  unsetenv(name.c_str());
  return taken;
}

std::string Process::FindOnSearchPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (name.empty() || name.find('/') != std::string_view::npos || path == nullptr) return {};
  std::string_view rest(path);
  while (true) {
    const std::size_t end = rest.find(':');
    // For the last entry end is npos, and substr then takes everything that is left.
    const std::string_view folder = rest.substr(0, end);
    // Only absolute folders count: an empty or relative entry would depend on the current folder.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat info {};
      // Folders can pass the X_OK test too, hence the check for a regular file.
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

}  // namespace kve::platform
