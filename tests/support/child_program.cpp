/*
 * Builds null-terminated argument and environment arrays, starts the program with posix_spawn and
 * blocks until it ends. The inherited environment is filtered first, so that no inherited entry
 * stands beside its override. A failed start and a death by signal both come back as -1.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kve::testing {
namespace {

bool Overridden(const std::string& entry, const std::vector<std::string>& overrides) {
  // The name keeps its '=', so the override PATH=/x drops PATH=/bin but leaves PATHEXT=1 alone.
  const std::string name = entry.substr(0, entry.find('=') + 1);
  for (const std::string& o : overrides) {
    if (o.rfind(name, 0) == 0) return true;
  }
  return false;
}

}  // namespace

int RunChildProgram(std::vector<std::string> arguments, const std::string& output_file,
                    const std::vector<std::string>& environment_overrides) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  // argv, like envp below, holds pointers into strings owned by a vector, so those vectors must
  // not change before the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Overridden(*e, environment_overrides)) environment.emplace_back(*e);
  }
  environment.insert(environment.end(), environment_overrides.begin(), environment_overrides.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1,
                                   output_file.empty() ? "/dev/null" : output_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kve::testing
