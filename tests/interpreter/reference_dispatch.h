// The plain fetch-and-dispatch loop: one table lookup and one call per instruction, every operand
// fetched through the thread, no state kept outside it. The engine's loop must behave exactly
// like it; the tests and the interpreter fuzzer run the same programs through both and compare.
#pragma once

#include <cstdint>

#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

namespace kve::testing {

inline std::uint32_t RunThroughTable(CThread& thread, std::uint32_t limit) {
  const InstructionTable& table = BasicInstructionTable();
  for (std::uint32_t count = 0; count < limit; ++count) {
    const std::uint8_t opcode = thread.FetchOpcode();
    const InstructionHandler handler = table[opcode];
    if (handler == nullptr) {
      ReportFatalScriptErrorF(thread, "未定義の基本命令 $%02X を検出しました", opcode);
    }
    const std::uint32_t result = handler(thread);
    if (result != kHandlerNext) return result;
  }
  return kHandlerNext;
}

}  // namespace kve::testing
