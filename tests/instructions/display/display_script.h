// Scripts of display instructions for the instruction tests: each step pushes its values (in the
// row's order) and runs one instruction; the thread runs until a handler stops it, and the test
// reads the fatal report (empty when none) and what is left on the evaluation stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/script_run.h"
#include "tools/script_assembler.h"

namespace kve::testing {

struct DisplayStep {
  std::uint8_t group;
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

struct DisplayOutcome {
  std::uint32_t result = 0;
  std::vector<std::uint32_t> stack;
  std::string fatal;
  // The report's message without the thread and error-code lines (empty when none).
  std::string Message() const {
    const std::size_t code = fatal.find("Error Code [");
    const std::size_t start = code == std::string::npos ? code : fatal.find("]\n\n", code);
    return start == std::string::npos ? fatal : fatal.substr(start + 3);
  }
};

// A thread after the head whose program runs the steps.
inline CThread* LoadDisplaySteps(CThread* head, const std::vector<DisplayStep>& steps) {
  tools::ScriptAssembler a;
  for (const DisplayStep& step : steps) {
    for (std::int64_t v : step.pushed) {
      a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))}});
    }
    a.EmitGroup(step.group, step.sub);
  }
  a.Emit("ret");
  CThread* thread = CreateScriptThread(head, 256, 0x10000, 0x1000);
  thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
  return thread;
}

// Runs the thread on until a handler stops it.
inline DisplayOutcome ContinueDisplayScript(CThread* thread) {
  DisplayOutcome outcome;
  const ScriptRun run = RunScriptThread(*thread);
  outcome.result = run.result;
  outcome.fatal = run.fatal;
  outcome.stack.resize(thread->GetEvaluationIndex());
  for (std::size_t i = outcome.stack.size(); i > 0; --i) outcome.stack[i - 1] = thread->Pop();
  return outcome;
}

}  // namespace kve::testing
