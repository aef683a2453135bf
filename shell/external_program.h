// Starting programs for the scripts and after shutdown: the command line names a program and its
// arguments the way Windows programs are named, and the program starts from an absolute path with
// an argument list, never through a shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_services.h"

namespace kve {

// Longest program part and composed path (in bytes, the terminator counted) that are accepted.
inline constexpr std::size_t kProgramPathLimit = 780;

// Where and how a command line starts, in engine paths.
struct ProgramLaunch {
  std::string program_path;
  std::string current_folder;
  std::vector<std::string> arguments;  // argv[1...]
};

// The command line split at its first ".exe " (whole characters of its encoding): the program is
// everything up to ".exe", the arguments everything after the blank; without it the whole line
// is the program. The program is joined to the folder, else to the data folder; that folder
// (the data folder without its final separator) is the current folder unless a working folder is
// given. Nullopt when the program part or the path would not fit kProgramPathLimit.
std::optional<ProgramLaunch> ComposeProgramLaunch(const std::optional<std::string>& folder,
                                                  std::string_view command_line,
                                                  const std::optional<std::string>& working_folder,
                                                  std::string_view data_folder);

// Starts the program as the caller's choices say (1 when it started): retries after a failed
// start as the error text and the retry question say, hides the main window while it waits,
// waits pumping the window's messages and then for the uninstaller's lock. A quit while waiting
// ends the engine; the program runs on.
std::uint32_t StartExternalProgram(const ExternalProgramStart& start, std::string_view data_folder,
                                   std::uint32_t* exit_code);

// The absolute Linux path of an engine path, a relative one taken in the data folder; nullopt when
// it names no place on this system.
std::optional<std::string> AbsoluteLinuxPath(std::string_view path, std::string_view data_folder);

// True when the text holds a byte below 0x20 or DEL: such a text never goes to the desktop.
bool HasControlCharacter(std::string_view text);

// Opens a file, a folder or a URL with the desktop's handler (xdg-open), without waiting for it.
// A text that begins with a scheme of two or more characters and ":" is a URL and goes as it
// stands (a control character in it refuses it); anything else is an engine path, a relative one
// taken in the data folder, handed on as an absolute path. 0 when the path does not exist, the
// URL is refused, or the handler is missing or does not start; else 1.
std::uint32_t OpenWithDesktop(std::string_view target, std::string_view data_folder);

}  // namespace kve
