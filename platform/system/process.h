// Starting another program and waiting for it to end. The program file is started as it is:
// nothing goes through a shell, and the search path is not consulted, so a file that is not a
// program is refused instead of being read as a script. The child keeps only descriptors 0, 1
// and 2, starts with an empty signal mask and every signal at its default action, and leads a
// session of its own, so that the starter's terminal signals do not reach it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

class Process {
 public:
  enum class StartResult {
    kStarted,
    kMissing,        // no file at the program path, or the working folder does not exist
    kNotExecutable,  // no right to run it (or to enter the working folder)
    kWrongFormat,    // a file the system cannot run as a program
    kFailed,         // any other reason
  };

  // Starts the program at the absolute Linux path with the arguments (the program's own name
  // first, as the program sees it) in the working folder (empty: the starter's). kStarted sets
  // out to the running child.
  static StartResult Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& working_folder, std::unique_ptr<Process>& out);

  // Waits up to timeout_ms (a negative time-out: without limit) for the child to end; nullopt
  // while it still runs. Its exit status: the exit code (0 to 255), or 128 + the signal that
  // ended it. Once ended, every later call gives the same status at once.
  std::optional<int> Wait(std::int64_t timeout_ms);

  int id() const { return pid_; }

  // Leaves the child to run; its status is collected in the background once it ends, so that
  // no finished child is left behind.
  static void Release(std::unique_ptr<Process> child);

  // The program file of that name in the first folder of the search path (PATH) that holds an
  // executable one, as an absolute path; empty when there is none.
  static std::string FindOnSearchPath(std::string_view name);

  // Replaces the running program (execve) by the program file at the absolute Linux path with the
  // arguments (its own name first) and this environment with the variable name set to value.
  // Returns only when that failed; nothing has changed then.
  static void ReplaceRunning(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& name, const std::string& value);

  // The value of the environment variable, which is removed from the environment so that the
  // programs started later do not get it; nullopt when it is not set.
  static std::optional<std::string> TakeEnvironmentVariable(const std::string& name);

  // A child still running is left to run; it is not waited for.
  ~Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

 private:
  explicit Process(int pid) : pid_(pid) {}
  int pid_;
  std::optional<int> status_;
};

}  // namespace kve::platform
