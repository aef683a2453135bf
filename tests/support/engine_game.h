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

// An engine program that runs; killed, if it still runs, and reaped when the object goes.
class EngineProcess {
 public:
  EngineProcess(int pid, std::filesystem::path log) : pid_(pid), log_(std::move(log)) {}
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // The process id; -1 when the program could not be started.
  int pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // The processes it has started that are still there.
  std::vector<int> Children() const;
  void Signal(int number) const;
  // What the program printed so far (standard output and standard error).
  std::string Output() const;
  // Waits until the output holds the text; false when the program ended or the deadline passed
  // first.
  bool WaitForOutput(const std::string& text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // Waits for the program to end, killing it at the deadline.
  EngineRun Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));

 private:
  int pid_;
  std::filesystem::path log_;
  bool reaped_ = false;
  int status_ = 0;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// True when the process is gone (or only its exit status is left).
bool ProcessIsGone(int pid);

// The engine program that the tests run.
std::string EngineProgramPath();

class GameFolder : public TempFolder {
 public:
  // The error report the engine writes into the save folder, or "" when there is none.
  std::string ErrorReport() const;

  // Starts the engine program with the arguments (the game folder is not added by itself), on
  // SDL's offscreen and dummy drivers; the environment given adds to and overrides that.
  EngineProcess Start(std::vector<std::string> arguments,
                      const Environment& environment = {}) const;
  // Runs the engine program with the arguments and waits for it to end, killing it at the
  // deadline.
  EngineRun Run(std::vector<std::string> arguments, const Environment& environment = {},
                std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;
  // Runs the engine on this folder.
  EngineRun RunGame(const Environment& environment = {},
                    std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;

  // The private home of the runs (runtime, configuration and data folders live below it).
  const std::filesystem::path& home() const { return home_.path(); }

  // Runs start this program in place of the engine program (such as the playback program).
  void UseProgram(std::string program) { program_ = std::move(program); }

 private:
  TempFolder home_;
  std::string program_ = EngineProgramPath();
};

}  // namespace kve::testing
