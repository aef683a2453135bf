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

EngineRun GameFolder::Run(std::vector<std::string> arguments,
                          std::vector<std::pair<std::string, std::string>> environment,
                          std::chrono::milliseconds deadline) const {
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
  for (const auto& [name, value] : settings) variables.push_back(name + "=" + value);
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
  EngineRun run;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.output = "cannot start " + program;
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

EngineRun GameFolder::RunGame(std::vector<std::pair<std::string, std::string>> environment,
                              std::chrono::milliseconds deadline) const {
  return Run({path().string()}, std::move(environment), deadline);
}

}  // namespace kve::testing
