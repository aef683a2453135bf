#include "interpreter/vm/instruction_table.h"

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/instructions/debug_instructions.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

InstructionTable MakeBasicTable() {
  InstructionTable table{};
  RegisterDataMovementInstructions(table);
  RegisterArithmeticInstructions(table);
  RegisterFixedPointInstructions(table);
  RegisterMemoryStringInstructions(table);
  RegisterServiceInstructions(table);
  RegisterCompoundInstructions(table);
  RegisterCallInstructions(table);
  RegisterUserDefinedInstructions(table);
  RegisterGroupDispatchers(table);
  RegisterGroup7FInstructions(*GroupInstructionTable(0x7F));
  RegisterSystemInstructions(*GroupInstructionTable(0x80), *GroupInstructionTable(0x81));
  RegisterDebugInstructions(*GroupInstructionTable(0xE0));
  return table;
}

}  // namespace

InstructionTable& BasicInstructionTable() {
  static InstructionTable table = MakeBasicTable();
  return table;
}

std::uint32_t RunThreadInstructions(CThread& thread, std::uint32_t limit) {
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

}  // namespace kve
