// Programs and the desktop as scripts use them ($80E0-$80E3, $80E8, $80EA, $80FC-$80FE, $81E0):
// starting programs and waiting for them, the program started when the engine has ended, opening
// files with the desktop, the game's identifier, the uninstaller's lock name, file types and the
// launcher mode. Command lines are handed on as the script gave them.
#include <cstring>
#include <optional>
#include <string>

#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

// The folder, the command line and the error text, popped in the order the scripts push them.
ExternalProgramStart PopProgram(CThread& t) {
  ExternalProgramStart start;
  start.error_text = PopOptionalString(t);
  start.command_line = PopString(t);
  start.folder = PopOptionalString(t);
  return start;
}

std::uint32_t RunAndWait(CThread& t) {
  const bool hide = t.Pop() != 0;
  ExternalProgramStart start = PopProgram(t);
  start.hide_main_window = hide;
  start.wait = true;
  start.retry_question = true;
  t.Push(Services().RunExternalProgram(start, nullptr));
  return kHandlerNext;
}

// The program starts once the engine has ended; the engine quits now.
std::uint32_t RunAtExit(CThread& t) {
  const std::optional<std::string> error_text = PopOptionalString(t);
  const std::optional<std::string> command_line = PopOptionalString(t);
  const std::optional<std::string> folder = PopOptionalString(t);
  if (!command_line) {
    ReportFatalScriptErrorF(t, "外部プログラムのファイル名にNULLポインタが指定されました");
  }
  RegisterExitProgram({folder.value_or(""), *command_line, error_text.value_or("")});
  DestroyMainWindow();
  return kHandlerQuit;
}

std::uint32_t RunUninstaller(CThread& t) {
  ExternalProgramStart start = PopProgram(t);
  start.hide_main_window = true;
  start.wait = true;
  start.wait_for_uninstaller = true;
  t.Push(Services().RunExternalProgram(start, nullptr));
  return kHandlerNext;
}

std::uint32_t OpenWithDesktop(CThread& t) {
  const std::string path = PopString(t);
  t.Push(Services().OpenWithShell(path));
  return kHandlerNext;
}

std::uint32_t GameId(CThread& t) {
  WriteTextWithinExtent(t, t.Pop(), GetGameId());
  return kHandlerNext;
}

std::uint32_t UninstallerLockName(CThread& t) {
  SetUninstallerMutexName(PopString(t));
  return kHandlerNext;
}

std::uint32_t FileType(CThread& t) {
  FileTypeRegistration registration;
  registration.command = PopOptionalString(t);
  registration.icon = PopOptionalString(t);
  registration.description = PopOptionalString(t);
  registration.type = PopOptionalString(t);
  registration.extension = PopOptionalString(t);
  t.Push(Services().RegisterFileType(registration));
  return kHandlerNext;
}

std::uint32_t LauncherMode(CThread& t) {
  t.Push(IsLauncherMode());
  return kHandlerNext;
}

// Every choice the script's: the exit code goes to pexit (when given) once the program ended.
std::uint32_t RunWithChoices(CThread& t) {
  ExternalProgramStart start;
  start.hide_main_window = t.Pop() != 0;
  start.error_text = PopOptionalString(t);
  start.show = t.Pop() != 0;
  start.working_folder = PopOptionalString(t);
  start.command_line = PopString(t);
  start.folder = PopOptionalString(t);
  start.wait = true;
  start.retry_question = true;
  const std::uint32_t pexit = t.Pop();
  std::uint8_t* exit_out = pexit != 0 ? AccessScriptMemory(pexit, 4, t) : nullptr;
  std::uint32_t exit_code = 0;
  const std::uint32_t started =
      Services().RunExternalProgram(start, exit_out != nullptr ? &exit_code : nullptr);
  if (started != 0 && exit_out != nullptr) std::memcpy(exit_out, &exit_code, 4);
  t.Push(started);
  return kHandlerNext;
}

}  // namespace

void RegisterProgramInstructions(InstructionTable& system80, InstructionTable& system81) {
  system80[0xE0] = RunAndWait;
  system80[0xE1] = RunAtExit;
  system80[0xE2] = RunUninstaller;
  system80[0xE3] = OpenWithDesktop;
  system80[0xE8] = GameId;
  system80[0xEA] = UninstallerLockName;
  system80[0xFC] = FileType;
  system80[0xFD] = LauncherMode;
  system80[0xFE] = AnswerOne;
  system81[0xE0] = RunWithChoices;
}

}  // namespace kve
