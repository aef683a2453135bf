// Feeds arbitrary bytes as a Windows command line: its arguments, quoted into a desktop entry's
// Exec value, hold no control character and parse back to the same arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/desktop_entry.h"
#include "platform/system/windows_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"/program"};
  for (std::string& argument : kve::platform::SplitWindowsCommandLine(line)) {
    arguments.push_back(std::move(argument));
  }
  const std::optional<std::string> exec = kve::platform::QuoteDesktopExec(arguments);
  if (!exec) {
    for (const std::string& argument : arguments) {
      for (char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return 0;
      }
    }
    std::abort();  // refused without a control character
  }
  for (char c : *exec) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  if (kve::platform::ParseDesktopExec(*exec) != arguments) std::abort();
  return 0;
}
