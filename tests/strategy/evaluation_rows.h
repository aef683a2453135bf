// Rows of group $D0 run by the interpreter for the strategy tests: each row with the values it
// is pushed and the number it should push, and the save-data area's words, where the scripts
// keep their buffers (a script pointer there is the offset).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/display_script.h"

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

}  // namespace kve::testing
