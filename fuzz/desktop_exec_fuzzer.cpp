// Feeds arbitrary bytes as a Windows command line: its arguments, quoted into a desktop entry's
// Exec value, hold no control character and parse back to the same arguments. As the command
// of a file type, its "%1" becomes the field code of the file, and the value parses back to the
// arguments with the file in place of each "%1".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/desktop_entry.h"
#include "platform/system/windows_command_line.h"

namespace {

constexpr std::string_view kFile = "/home/a b/save %1.kvs";

bool HasControlCharacter(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    for (char c : argument) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
  }
  return false;
}

void CheckValue(const std::string& exec) {
  for (char c : exec) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

void CheckFileExec(const std::vector<std::string>& arguments) {
  const std::optional<std::string> exec = kve::platform::QuoteDesktopFileExec(arguments);
  if (!exec) {
    if (HasControlCharacter(arguments)) return;
    for (const std::string& argument : arguments) {
      if (argument.find("%1") != std::string::npos &&
          argument.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos) {
        return;
      }
    }
    std::abort();  // refused without a reason
  }
  CheckValue(*exec);
  std::vector<std::string> opened = arguments;
  for (std::string& argument : opened) {
    for (std::size_t at = argument.find("%1"); at != std::string::npos;
         at = argument.find("%1", at + kFile.size())) {
      argument.replace(at, 2, kFile);
    }
  }
  if (kve::platform::ParseDesktopFileExec(*exec, kFile) != opened) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"/program"};
  for (std::string& argument : kve::platform::SplitWindowsCommandLine(line)) {
    arguments.push_back(std::move(argument));
  }
  CheckFileExec(arguments);
  const std::optional<std::string> exec = kve::platform::QuoteDesktopExec(arguments);
  if (!exec) {
    if (HasControlCharacter(arguments)) return 0;
    std::abort();  // refused without a control character
  }
  CheckValue(*exec);
  if (kve::platform::ParseDesktopExec(*exec) != arguments) std::abort();
  return 0;
}
