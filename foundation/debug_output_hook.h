// Where the foundation writes diagnostic lines that no user sees, such as a failure met on a
// background thread that may not show a box. The engine connects its debug output here at
// start-up; until then the lines are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace kve {

using DebugOutputSink = std::function<void(std::string_view line)>;

// Replaces the sink (an empty one drops the lines). Set at start-up, before other threads run.
void SetDebugOutputSink(DebugOutputSink sink);
void WriteDebugOutput(std::string_view line);

}  // namespace kve
