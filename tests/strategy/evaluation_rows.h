// Rows of group $D0 run by the interpreter for the strategy tests: each row with the values it
// is pushed and the number it should push, and the save-data area's words, where the scripts
// keep their buffers (a script pointer there is the offset).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "foundation/threads/worker_pool.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/display_script.h"
#include "tools/script_assembler.h"

namespace kve::testing {

struct EvaluationRow {
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
  std::uint32_t number;  // what the row pushes
};

inline void PutSaveWords(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
  std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
}

inline std::vector<std::uint32_t> SaveWords(std::uint32_t offset, std::size_t count) {
  std::vector<std::uint32_t> words(count);
  std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
  return words;
}

inline DisplayOutcome RunEvaluationRows(CThread* head, const std::vector<EvaluationRow>& rows) {
  std::vector<DisplayStep> steps;
  for (const EvaluationRow& row : rows) steps.push_back({0xD0, row.sub, row.pushed});
  return ContinueDisplayScript(LoadDisplaySteps(head, steps));
}

// Runs the rows and checks the number each one pushed.
inline void RunAndCheckEvaluationRows(CThread* head, const std::vector<EvaluationRow>& rows) {
  const DisplayOutcome outcome = RunEvaluationRows(head, rows);
  ASSERT_EQ(outcome.fatal, "");
  ASSERT_EQ(outcome.stack.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(outcome.stack[i], rows[i].number)
        << "row " << i << ": $D0" << std::hex << int{rows[i].sub};
  }
}

// A parallel run on an engine pool of `workers` whose every worker runs the row with the values;
// after the run the script pushes 99.
inline DisplayOutcome RunRowOnParallelWorkers(CThread* head, std::uint32_t workers,
                                              std::uint8_t sub,
                                              const std::vector<std::int64_t>& pushed) {
  DeleteEngineWorkerPool();
  SetLogicalProcessorCountForTesting(workers);
  CreateEngineWorkerPool();
  tools::ScriptAssembler a;
  const tools::Label start = a.NewLabel();
  const tools::Label done = a.NewLabel();
  a.Emit("push_i32", {64}).Emit("push_i32", {0x10}).Emit("push_i32", {0x100});
  a.Emit("push_code_offset", {start});
  a.EmitGroup(0x81, 0x48);
  a.Emit("push_i32", {99});
  a.Emit("jump", {done});
  a.Bind(start);
  for (const std::int64_t value : pushed) a.Emit("push_i32", {value});
  a.EmitGroup(0xD0, sub);
  a.Emit("ret");
  a.Bind(done);
  a.Emit("ret");
  CThread* thread = CreateScriptThread(head, 256, 0x10000, 0x1000);
  thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
  const DisplayOutcome outcome = ContinueDisplayScript(thread);
  DeleteEngineWorkerPool();
  SetLogicalProcessorCountForTesting(0);
  return outcome;
}

}  // namespace kve::testing
