// The engine's command line: `kve [archive or folder] ["Execute as a launcher." | "Do not use
// mutex."]`. At most two arguments are read, each quoted or ended by a blank.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kve {

inline constexpr std::size_t kArgumentBufferSize = 784;
inline constexpr const char* kStartProgramName = "launcher._vk";
inline constexpr const char* kLauncherArgument = "Execute as a launcher.";
inline constexpr const char* kNoMutexArgument = "Do not use mutex.";

struct SplitCommandLine {
  int count = 0;
  std::array<std::string, 2> arguments;
};

// Splits off at most two arguments. An argument that does not fit its buffer keeps its first
// 783 bytes. An unclosed quote, an empty quoted argument or an empty remainder ends the split.
SplitCommandLine SplitArguments(std::string_view command_line);

// Sets the installation source (the first argument, else ".") with the start program, and with
// a second argument the launcher-mode and use-mutex flags.
void ParseCommandLine(std::string_view command_line);

}  // namespace kve
