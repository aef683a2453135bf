// The debugger channel: where the engine's diagnostics go that a Windows build would hand to an
// attached debugger. On Linux the channel is the process's standard error, written as UTF-8.
// Tests install a target of their own to read what was written.
#pragma once

#include <string_view>

namespace kve::platform {

// Receives the channel's texts while installed (tests only).
class DebugOutputTarget {
 public:
  virtual ~DebugOutputTarget() = default;
  virtual void Write(std::u16string_view text) = 0;
};

// Writes one text to the channel as it stands (no line end is added). Undecodable UTF-16 is
// written as U+FFFD. Any thread; a text is never interleaved with another one. Never fails:
// when standard error is closed the text is dropped.
void WriteDebugOutput(std::u16string_view text);

// Installs a target that receives every text instead of standard error; null restores standard
// error. The target must stay alive until it is replaced or removed, and must be safe to call
// from any thread that writes.
void SetDebugOutputTargetForTesting(DebugOutputTarget* target);

}  // namespace kve::platform
