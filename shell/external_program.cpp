/*
 * Starts other programs, and opens files and URLs with the desktop, from texts written in the
 * Windows manner. A command line is first composed into a program path, a current folder and an
 * argument list; each attempt then resolves the engine paths to Linux ones and starts the process,
 * and a failed attempt may ask the user and try again. A caller that waits is kept in a loop that
 * pumps the window's messages, which a quit leaves by throwing UserQuitRequest. Nothing is
 * remembered between calls.
 */
#include "shell/external_program.h"

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/files/drive_services.h"
#include "foundation/files/file_service_host.h"
#include "foundation/text/text_search.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/system/named_objects.h"
#include "platform/system/process.h"
#include "platform/system/quit_signal.h"
#include "platform/system/windows_command_line.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

// The blank belongs to the pattern: "setup.exe" with nothing after it does not match, and the
// whole line is then the program.
constexpr std::string_view kProgramEnd = ".exe ";
constexpr std::int64_t kWaitStepMs = 8;
constexpr auto kUninstallerPoll = std::chrono::milliseconds(100);

bool EndsWithSeparator(std::string_view folder) {
  if (folder.empty()) return false;
  // The copy gives the search a terminated string, which a string_view does not promise.
  const std::string text(folder);
  const char* last = FindLastCharCode(text.c_str(), '\\');
  return last != nullptr && last == text.c_str() + text.size() - 1;
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets no separator, so the name stays relative instead of turning into a path
  // from the root.
  if (!path.empty() && !EndsWithSeparator(path)) path += '\\';
  return path + std::string(name);
}

// Handles the window's messages during a wait; a quit ends the engine, not the program.
void PumpOrQuit() {
  if (PumpMessages() < 0 || platform::IsQuitSignalled()) throw UserQuitRequest{};
}

std::string PosixOf(const std::string& engine_path) {
  // An empty result stands for a path that could not be resolved; the callers test for it.
  platform::FileResult<std::string> resolved = platform::ResolveEnginePath(engine_path);
  return resolved ? *resolved : std::string();
}

bool TryStart(const ProgramLaunch& launch, std::unique_ptr<platform::Process>& child) {
  if (IsDriveReady(launch.program_path.c_str()) == 0) return false;
  const std::string program = PosixOf(launch.program_path);
  if (program.empty()) return false;
  // By convention argv[0] is the program itself, so the caller's arguments start at index 1.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
  const std::string folder =
      launch.current_folder.empty() ? std::string() : PosixOf(launch.current_folder);
  // A folder that was asked for but cannot be resolved fails the attempt. Passing the empty text
  // on would make it look as if no folder had been given.
  if (!launch.current_folder.empty() && folder.empty()) return false;
  return platform::Process::Start(program, argv, folder, child) ==
         platform::Process::StartResult::kStarted;
}

// After a failed start: true to try again. Where nobody answers the boxes, the default answer
// would try forever, so the first box ends the attempts.
bool AskToRetry(const ExternalProgramStart& start) {
  if (!start.error_text) return false;
  // Read before any box is shown, because the answer alone does not tell a user's OK from a
  // default one.
  const bool answered_by_default = platform::AreMessageBoxesAnsweredByDefault();
  if (!start.retry_question) {
    ShowMessageBox(*start.error_text, "", kBoxIconInformation);
    return false;
  }
  const bool ok =
      ShowMessageBox(*start.error_text, "", kBoxOkCancel | kBoxIconInformation) == kBoxAnswerOk;
  if (answered_by_default) return false;
  if (ok) return true;
  // Cancel leads to the quit question. Declining to quit means another attempt; agreeing ends the
  // attempts, and StartExternalProgram returns 0.
  return !GetFileServiceHost().AskQuit();
}

// A quit leaves the program running and collected in the background.
int WaitForProgram(std::unique_ptr<platform::Process> child) {
  for (;;) {
    // An empty status means that the program still runs after 8 ms, so the messages are handled
    // about that often and the window stays responsive.
    if (std::optional<int> status = child->Wait(kWaitStepMs)) return *status;
    if (PumpMessages() < 0 || platform::IsQuitSignalled()) {
      // The child is handed over before the throw; otherwise unwinding would destroy a handle that
      // still owns a running program.
      platform::Process::Release(std::move(child));
      throw UserQuitRequest{};
    }
  }
}

void WaitForUninstaller() {
  // Returns at once when the lock does not exist. Otherwise it looks again every 100 ms, and a
  // quit leaves the loop through the exception from PumpOrQuit.
  while (platform::NamedLock::Exists(GetUninstallerMutexName())) {
    PumpOrQuit();
    std::this_thread::sleep_for(kUninstallerPoll);
  }
}

bool IsSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsUrl(std::string_view text) {
  const std::size_t colon = text.find(':');
  // The colon must be at index 2 or later, so "C:\data" with its colon at index 1 stays a path,
  // while "http:" with index 4 can be a scheme.
  if (colon == std::string_view::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsSchemeCharacter(text[i], i == 0)) return false;
  }
  return true;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, refusing any text that is not plain ASCII.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::optional<std::string> AbsoluteLinuxPath(std::string_view path, std::string_view data_folder) {
  const std::string engine_path =
      platform::IsAbsoluteEnginePath(path) ? std::string(path) : JoinFolder(data_folder, path);
  std::string linux_path = PosixOf(engine_path);
  if (linux_path.empty() || linux_path.front() != '/') return std::nullopt;
  return linux_path;
}

std::uint32_t OpenWithDesktop(std::string_view target, std::string_view data_folder) {
  std::string argument;
  if (IsUrl(target)) {
    if (HasControlCharacter(target)) return 0;
    argument = std::string(target);
  } else {
    const std::optional<std::string> path = AbsoluteLinuxPath(target, data_folder);
    // The path is turned back because GetFileInfo takes engine paths. A missing target has to be
    // caught here: the handler is not waited for, so its own failure would go unnoticed.
    if (!path || !platform::GetFileInfo(platform::PosixToEnginePath(*path))) return 0;
    argument = *path;
  }
  const std::string opener = platform::Process::FindOnSearchPath("xdg-open");
  if (opener.empty()) return 0;
  std::unique_ptr<platform::Process> child;
  // The argument begins with a letter (URL) or with "/" (path), so the handler cannot take it for
  // an option.
  if (platform::Process::Start(opener, {opener, argument}, "", child) !=
      platform::Process::StartResult::kStarted) {
    return 0;
  }
  platform::Process::Release(std::move(child));
  return 1;
}

std::optional<ProgramLaunch> ComposeProgramLaunch(const std::optional<std::string>& folder,
                                                  std::string_view command_line,
                                                  const std::optional<std::string>& working_folder,
                                                  std::string_view data_folder) {
  const std::string line(command_line);
  const std::string pattern(kProgramEnd);
  const int end = FindSubstringIndex(line.c_str(), pattern.c_str());
  std::string program = line;
  std::string arguments;
  if (end >= 0) {
    const std::size_t cut = static_cast<std::size_t>(end);
    // For "tool.exe /a b" the pattern is found at 4: the program is the first 4 + 5 - 1 = 8
    // characters, "tool.exe", and the arguments start at 9, "/a b".
    program = line.substr(0, cut + kProgramEnd.size() - 1);
    arguments = line.substr(cut + kProgramEnd.size());
  }
  // The added 1 is the terminator, so 779 bytes are the most that pass. The joined path is
  // measured again below, as the folder adds to it.
  if (program.size() + 1 > kProgramPathLimit) return std::nullopt;

  ProgramLaunch launch;
  if (folder) {
    launch.program_path = JoinFolder(*folder, program);
    launch.current_folder = *folder;
  } else {
    launch.program_path = JoinFolder(data_folder, program);
    launch.current_folder = std::string(data_folder);
    if (EndsWithSeparator(launch.current_folder)) launch.current_folder.pop_back();
  }
  if (launch.program_path.size() + 1 > kProgramPathLimit) return std::nullopt;
  // Changes only where the program runs, not where it is looked for: program_path was composed
  // before this.
  if (working_folder) launch.current_folder = *working_folder;
  launch.arguments = platform::SplitWindowsCommandLine(arguments);
  return launch;
}

std::uint32_t StartExternalProgram(const ExternalProgramStart& start, std::string_view data_folder,
                                   std::uint32_t* exit_code) {
  const std::optional<ProgramLaunch> launch =
      ComposeProgramLaunch(start.folder, start.command_line, start.working_folder, data_folder);
  if (!launch) return 0;
  std::unique_ptr<platform::Process> child;
  // Each round resolves the paths afresh, so something put right while the box was open counts in
  // the next attempt.
  while (!TryStart(*launch, child)) {
    if (!AskToRetry(start)) return 0;
  }
  if (!start.wait) return 1;

  // Only a window that is shown gets hidden, so one that was already hidden is not brought up
  // afterwards.
  const bool hidden = start.hide_main_window && IsMainWindowShown() != 0;
  if (hidden) ShowMainWindow(false);
  // A destructor shows the window again, so that it also returns when a quit throws out of either
  // wait.
  struct ShowAgain {
    bool hidden;
    ~ShowAgain() {
      if (hidden) ShowMainWindow(true);
    }
  } show_again{hidden};
  const int status = WaitForProgram(std::move(child));
  // Stored before the wait for the uninstaller, so a quit during that wait does not lose it.
  // Without waiting, or when the start fails, the caller's variable is left untouched.
  if (exit_code != nullptr) *exit_code = static_cast<std::uint32_t>(status);
  if (start.wait_for_uninstaller) WaitForUninstaller();
  return 1;
}

}  // namespace kve
