/*
 * Cuts the command line into arguments and passes them to the shell's services and start-up flags.
 * SplitArguments runs the private parser once per slot, and a shared position lets each call go on
 * where the last one stopped.
 */
#include "shell/command_line.h"

#include "shell/shell_services.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

// Reads one argument at pos; false when there is none (and the split ends).
bool ParseArgument(std::string_view text, std::size_t& pos, std::string& out) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  std::size_t begin;
  std::size_t end;
  if (text[pos] == '"') {
    begin = pos + 1;
    end = begin;
    while (end < text.size() && text[end] != '"' && text[end] != '\n') ++end;
    if (end >= text.size() || text[end] != '"') return false;
    // Stepping past the closing quote lets the next argument follow without a blank: "a b"c leaves
    // pos at 5, on the c.
    pos = end + 1;
  } else {
    begin = pos;
    end = begin;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    pos = end;
  }
  if (end == begin) return false;
  // Only the copy is cut; pos is already past the whole argument, so the tail is not read as the
  // next one.
  out.assign(text.substr(begin, std::min(end - begin, kArgumentBufferSize - 1)));
  return true;
}

}  // namespace

SplitCommandLine SplitArguments(std::string_view command_line) {
  SplitCommandLine split;
  std::size_t pos = 0;
  for (std::string& argument : split.arguments) {
    if (!ParseArgument(command_line, pos, argument)) break;
    ++split.count;
  }
  return split;
}

void ParseCommandLine(std::string_view command_line) {
  SplitCommandLine split = SplitArguments(command_line);
  if (split.count == 0) {
    Services().SetInstallerSource(".", kStartProgramName);
    return;
  }
  Services().SetInstallerSource(split.arguments[0], kStartProgramName);
  if (split.count == 2) {
    if (IsLauncherMode() != 0 || split.arguments[1] == kLauncherArgument) SetLauncherMode(1);
    // Any other second argument sets the flag to 1; without one the flag keeps its value.
    SetUseMutex(split.arguments[1] == kNoMutexArgument ? 0 : 1);
  }
}

}  // namespace kve
