#include "tests/support/engine_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kve::testing {

std::string EngineProgramPath() { return KVE_ENGINE_PROGRAM; }

std::string GameFolder::ErrorReport() const {
  std::ifstream in(path() / "KVEError.txt", std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

EngineProcess::~EngineProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : pid_(other.pid_), output_(std::move(other.output_)) {
  other.pid_ = -1;
}

std::string EngineProcess::Output() const {
  std::ifstream in(output_, std::ios::binary);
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
    if (rest >> state >> parent && parent == pid_ && state != 'Z')
      children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

void EngineProcess::Signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

EngineRun EngineProcess::Wait(std::chrono::milliseconds deadline) {
  EngineRun run;
  if (pid_ <= 0) {
    run.output = "the engine program did not start";
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.output = Output();
  return run;
}

bool ProcessIsGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  char state = 0;
  return !(rest >> state) || state == 'Z' || state == 'X';
}

EngineProcess GameFolder::Start(
    std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment) const {
  std::filesystem::create_directories(home() / "runtime");
  std::filesystem::permissions(home() / "runtime", std::filesystem::perms::owner_all);
  std::vector<std::pair<std::string, std::string>> settings = {
      {"SDL_VIDEODRIVER", "offscreen"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"HOME", home().string()},
      {"XDG_RUNTIME_DIR", (home() / "runtime").string()},
      {"XDG_CONFIG_HOME", (home() / "config").string()},
      {"XDG_DATA_HOME", (home() / "data").string()},
  };
  settings.insert(settings.end(), environment.begin(), environment.end());
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
    for (const auto& [name, value] : settings) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) variables.push_back(entry);
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    bool overridden = false;
    for (std::size_t later = i + 1; later < settings.size(); ++later)
      overridden |= settings[later].first == settings[i].first;
    if (!overridden) variables.push_back(settings[i].first + "=" + settings[i].second);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string program = EngineProgramPath();
  std::vector<char*> argv = {program.data()};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::filesystem::path log = home() / "engine_output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return EngineProcess(spawned == 0 ? pid : -1, log);
}

EngineRun GameFolder::Run(std::vector<std::string> arguments,
                          std::vector<std::pair<std::string, std::string>> environment,
                          std::chrono::milliseconds deadline) const {
  return Start(std::move(arguments), std::move(environment)).Wait(deadline);
}

EngineRun GameFolder::RunGame(std::vector<std::pair<std::string, std::string>> environment,
                              std::chrono::milliseconds deadline) const {
  return Run({path().string()}, std::move(environment), deadline);
}

}  // namespace kve::testing
