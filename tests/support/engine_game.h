// A small game folder made by our own tools, and the real engine program run on it headless.
// Each run gets private runtime, configuration and data folders, so runs in parallel never meet
// at the single-instance lock and leave nothing in the user's folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kve::testing {

// What a finished engine run left behind.
struct EngineRun {
  int exit_code = -1;      // the program's exit code; -1 when it did not exit normally
  bool timed_out = false;  // killed at the deadline
  std::string output;      // standard output and standard error together
};

// An engine program started on a game folder and not yet waited for.
class EngineProcess {
 public:
  EngineProcess(int pid, std::filesystem::path output) : pid_(pid), output_(std::move(output)) {}
  // Kills the program when it was not waited for.
  ~EngineProcess();
  EngineProcess(EngineProcess&& other) noexcept;
  EngineProcess& operator=(EngineProcess&&) = delete;

  int pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // What it has written to standard output and standard error so far.
  std::string Output() const;
  // The processes it has started that are still there.
  std::vector<int> Children() const;
  void Signal(int number) const;
  // Waits for it to end and kills it at the deadline.
  EngineRun Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));

 private:
  int pid_;
  std::filesystem::path output_;
};

// True when the process is gone (or only its exit status is left).
bool ProcessIsGone(int pid);

class GameFolder : public TempFolder {
 public:
  // The error report the engine writes into the save folder, or "" when there is none.
  std::string ErrorReport() const;

  // Runs the engine program with the arguments (the game folder is not added by itself), on
  // SDL's offscreen and dummy drivers, with extra environment variables; waits for it to end
  // and kills it at the deadline.
  EngineRun Run(std::vector<std::string> arguments,
                std::vector<std::pair<std::string, std::string>> environment = {},
                std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;
  // Starts the engine program as Run does, without waiting for it. Later settings of the same
  // variable win over earlier ones and over the defaults.
  EngineProcess Start(std::vector<std::string> arguments,
                      std::vector<std::pair<std::string, std::string>> environment = {}) const;
  // Runs the engine on this folder.
  EngineRun RunGame(std::vector<std::pair<std::string, std::string>> environment = {},
                    std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;

  // The private home of the runs (runtime, configuration and data folders live below it).
  const std::filesystem::path& home() const { return home_.path(); }

 private:
  TempFolder home_;
};

// The engine program that the tests run.
std::string EngineProgramPath();

}  // namespace kve::testing
