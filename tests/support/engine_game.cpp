/*
 * Starts the engine program as a child process with a private home and no inherited display,
 * follows its output through a log file, and collects its exit status. GameFolder::Start builds
 * the environment and hands the process id and log path to an EngineProcess, whose waiting methods
 * poll every 5 ms. A process can be reaped only once, so they share reaped_ and status_, and the
 * destructor kills and reaps what is still left.
 */
#include "tests/support/engine_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace kve::testing {

std::string EngineProgramPath() { return KVE_ENGINE_PROGRAM; }

EngineProcess::~EngineProcess() {
  // Two ids must not reach kill: -1, which would signal every process the test has permission to
  // signal, and that of a reaped process, which the system may have given to another.
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
}

std::string EngineProcess::Output() const {
  std::ifstream in(log_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool EngineProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (Output().find(text) == std::string::npos) {
    if (pid_ <= 0 || reaped_ || std::chrono::steady_clock::now() >= end) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      // The program may have printed between the last read and its end, so the log is read once
      // more.
      return Output().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

EngineRun EngineProcess::Wait(std::chrono::milliseconds deadline) {
  EngineRun run;
  if (pid_ <= 0) {
    run.output = "cannot start " + EngineProgramPath();
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  // If WaitForOutput has already reaped the process, the loop is skipped and the status stored
  // there is used below.
  while (!reaped_) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
    } else if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      reaped_ = true;
      run.timed_out = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A death by signal leaves exit_code at -1, as a timeout does.
  if (!run.timed_out && WIFEXITED(status_)) run.exit_code = WEXITSTATUS(status_);
  run.output = Output();
  return run;
}

std::string GameFolder::ErrorReport() const {
  std::ifstream in(path() / "KVEError.txt", std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<int> EngineProcess::Children() const {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    int parent = 0;
    // A line such as "42 (a) b) S 7" leaves S and 7 after the last parenthesis, the state and the
    // parent. Zombies are left out, since they have ended and only wait to be reaped.
    if (rest >> state >> parent && parent == pid_ && state != 'Z')
      children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

void EngineProcess::Signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

bool ProcessIsGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  char state = 0;
  // An ended process keeps its entry until its parent reaps it, so a readable file alone does not
  // prove that it still runs.
  return !(rest >> state) || state == 'Z' || state == 'X';
}

EngineProcess GameFolder::Start(std::vector<std::string> arguments,
                                const Environment& environment) const {
  std::filesystem::create_directories(home() / "runtime");
  std::filesystem::permissions(home() / "runtime", std::filesystem::perms::owner_all);
  // The inherited environment without a display, then the private folders and the drivers, then
  // what the caller gives; a later value replaces an earlier one.
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  // Removed before the caller's values go in, so a test that wants a display can still name one.
  variables.erase("DISPLAY");
  variables.erase("WAYLAND_DISPLAY");
  const Environment settings = {
      {"SDL_VIDEODRIVER", "offscreen"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"HOME", home().string()},
      {"XDG_RUNTIME_DIR", (home() / "runtime").string()},
      {"XDG_CONFIG_HOME", (home() / "config").string()},
      {"XDG_DATA_HOME", (home() / "data").string()},
  };
  for (const auto& [name, value] : settings) variables[name] = value;
  for (const auto& [name, value] : environment) variables[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  // The pointers reach into entries, which must be complete by now: a later push_back could move
  // the strings.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = program_;
  std::vector<char*> argv = {program.data()};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::filesystem::path log = home() / "engine_output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error becomes a duplicate of this descriptor, so both streams share one file position
  // and do not overwrite each other. The file is truncated at each start, so a further run on this
  // folder replaces the earlier output.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return EngineProcess(spawned == 0 ? pid : -1, log);
}

EngineRun GameFolder::Run(std::vector<std::string> arguments, const Environment& environment,
                          std::chrono::milliseconds deadline) const {
  return Start(std::move(arguments), environment).Wait(deadline);
}

EngineRun GameFolder::RunGame(const Environment& environment,
                              std::chrono::milliseconds deadline) const {
  return Run({path().string()}, environment, deadline);
}

}  // namespace kve::testing
