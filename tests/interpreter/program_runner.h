// Runs an assembled program to its end in a fresh thread and hands back what it left on the
// evaluation stack, or the fatal message it ended with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/interpreter/interpreter_test_support.h"

namespace kve::testing {

struct ProgramOutcome {
  std::vector<std::uint32_t> stack;  // in push order
  std::string fatal_message;         // the end of the report when the script failed
  std::uint32_t result = 0;          // the last handler result
  std::vector<ShownBox> boxes;       // every box shown, answered with box_answer
};

// The program is built by the callback and followed by a return; frame bytes are reserved on
// the stack area first (SP starts there), so locals at distances up to frame are usable.
ProgramOutcome RunProgram(const std::function<void(tools::ScriptAssembler&)>& build,
                          std::uint32_t frame = 0, ThreadHarness* harness = nullptr,
                          std::int32_t box_answer = 1);

// True when the report text ends with the message.
bool EndsWith(const std::string& text, const std::string& message);

}  // namespace kve::testing
