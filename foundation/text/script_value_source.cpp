/*
 * Fetches strings from script memory, treating a missing terminator as fatal to the script.
 */
#include "foundation/text/script_value_source.h"

#include <cstdio>
#include <exception>

namespace kve {

void ScriptValueSource::ReportFatalScriptError(const std::string& message) {
  RaiseFatalScriptError(message);
  // Keeps the noreturn promise if the override comes back; a throw skips it.
  std::terminate();
}

std::optional<std::string_view> ScriptValueSource::ReadString(std::uint32_t pointer) {
  const std::span<char> memory = TranslatePointer(pointer);
  if (memory.data() == nullptr) return std::nullopt;
  const std::string_view bytes(memory.data(), memory.size());
  const std::size_t end = bytes.find('\0');
  if (end == std::string_view::npos) {
    char message[128];
    // Pointer 0x1A is shown as $0000001A.
    std::snprintf(message, sizeof message, "終端のない文字列 [ $%.8X ] が指定されました",
                  static_cast<unsigned>(pointer));
    ReportFatalScriptError(message);
  }
  return bytes.substr(0, end);
}

}  // namespace kve
