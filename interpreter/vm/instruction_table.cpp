/*
 * Builds the opcode table once and hands it to the dispatch loop. The first call of an accessor
 * here constructs the function-local static, which runs the family registrations and keeps two
 * copies of the result: a constant one and the live one. A swap writes the live copy, compares it
 * with the constant one and raises the generation, from which the loop can tell that the table has
 * changed.
 */
#include "interpreter/vm/instruction_table.h"

#include <atomic>

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/vm/group_dispatch.h"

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
  return table;
}

// The live table, and the table as the families registered it.
struct Tables {
  // `registered` must stay declared before `live`: members are initialized in declaration order,
  // and `live` is copied from it.
  Tables() : registered(MakeBasicTable()), live(registered) {}
  const InstructionTable registered;
  InstructionTable live;
  std::atomic<std::uint32_t> generation{0};
  bool as_registered = true;
};

Tables& AllTables() {
  static Tables tables;
  return tables;
}

}  // namespace

const InstructionTable& BasicInstructionTable() { return AllTables().live; }

InstructionHandler SetBasicInstructionHandler(std::uint8_t opcode, InstructionHandler handler) {
  Tables& tables = AllTables();
  const InstructionHandler previous = tables.live[opcode];
  tables.live[opcode] = handler;
  // Comparing the whole arrays lets the flag become true again once the last swapped entry has
  // been put back.
  tables.as_registered = tables.live == tables.registered;
  tables.generation.fetch_add(1, std::memory_order_relaxed);
  return previous;
}

namespace instruction_table_detail {

const std::atomic<std::uint32_t>& TableGeneration() { return AllTables().generation; }

bool TableIsAsRegistered() { return AllTables().as_registered; }

bool IsRegisteredHandler(std::uint8_t opcode) {
  const Tables& tables = AllTables();
  return tables.live[opcode] == tables.registered[opcode];
}

}  // namespace instruction_table_detail
}  // namespace kve
