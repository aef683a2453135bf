// What the script's formatted print needs of the VM thread that runs it: values popped from the
// evaluation stack, script pointers turned into host memory with the room behind them, and the
// fatal script error. The VM thread implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kve {

class ScriptValueSource {
 public:
  virtual ~ScriptValueSource() = default;

  // Pops the top 32-bit value of the evaluation stack.
  virtual std::uint32_t Pop() = 0;
  // The host memory at a script pointer, running to the end of the memory block or space it
  // lies in. The null pointer gives an empty span with a null start. An invalid pointer is a
  // fatal script error raised inside.
  virtual std::span<char> TranslatePointer(std::uint32_t pointer) = 0;
  // Ends the script with a fatal error carrying the message (UTF-8) through
  // RaiseFatalScriptError. Never returns.
  [[noreturn]] void ReportFatalScriptError(const std::string& message);

  // The NUL-terminated string at a script pointer, without its terminator; nullopt for the null
  // pointer. A string whose terminator does not lie in the memory behind the pointer is a fatal
  // script error, so nothing reads past memory that the script owns.
  std::optional<std::string_view> ReadString(std::uint32_t pointer);

 protected:
  // Reports the error and leaves by throwing what the scheduler catches; it must not return
  // (if it does, the process ends).
  virtual void RaiseFatalScriptError(const std::string& message) = 0;
};

}  // namespace kve
