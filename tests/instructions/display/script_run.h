// Runs a script thread of the display instruction tests until a handler stops it, catching the
// fatal report that ends the script. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

namespace kve::testing {

struct ScriptRun {
  std::uint32_t result = 0;
  std::string fatal;  // empty when the script did not end with a fatal report
};

inline ScriptRun RunScriptThread(CThread& thread) {
  ScriptRun run;
  SetMessageBoxHandler([&run](std::string_view text, std::string_view, std::uint32_t) {
    run.fatal = text;
    return 1;
  });
  try {
    run.result = RunThreadInstructions(thread, 100000);
  } catch (const FatalScriptExit&) {
  }
  SetMessageBoxHandler(nullptr);
  return run;
}

}  // namespace kve::testing
