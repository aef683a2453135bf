/*
 * Wraps the built code in a stack frame and a return, runs it, and gathers result, boxes and
 * evaluation stack, also after a fatal exit.
 */
#include "tests/interpreter/program_runner.h"

#include "interpreter/run/script_exit.h"

namespace kve::testing {

ProgramOutcome RunProgram(const std::function<void(tools::ScriptAssembler&)>& build,
                          std::uint32_t frame, ThreadHarness* harness, std::int32_t box_answer) {
  tools::ScriptAssembler assembler;
  if (frame != 0) assembler.Emit("add_sp", {std::int64_t{frame}});
  build(assembler);
  if (frame != 0) assembler.Emit("add_sp", {-std::int64_t{frame}});
  assembler.Emit("ret");
  ThreadHarness own;
  ThreadHarness& h = harness != nullptr ? *harness : own;
  h.Load(assembler.Finish());
  BoxRecorder boxes(box_answer);
  ProgramOutcome outcome;
  try {
    outcome.result = h.Run();
  } catch (const FatalScriptExit&) {
    // The message is taken from the last box shown; "?" marks a fatal exit without one.
    outcome.fatal_message = boxes.boxes().empty() ? "?" : boxes.boxes().back().text;
  }
  outcome.boxes = boxes.boxes();
  CThread& thread = h.thread();
  std::vector<std::uint32_t> values(thread.GetEvaluationIndex());
  // Pop gives the top value first, so filling from the back restores push order: after pushing 1
  // and 2, the 2 goes to values[1].
  for (std::size_t i = values.size(); i > 0; --i) values[i - 1] = thread.Pop();
  outcome.stack = values;
  return outcome;
}

bool EndsWith(const std::string& text, const std::string& message) {
  return text.size() >= message.size() &&
         text.compare(text.size() - message.size(), message.size(), message) == 0;
}

}  // namespace kve::testing
