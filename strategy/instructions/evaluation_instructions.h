// The evaluation instruction group $D0: the logical fields of strategy battle maps, space
// managers, evaluators and world maps. Each handler is thin: it pops its arguments (the last one
// first), calls one evaluation service and pushes the service's number. Field managers and
// evaluators belong to the main thread, so a worker of a parallel script run is refused before
// anything else happens.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/vm/instruction_table.h"

namespace kve {

struct EvaluationInstruction {
  std::uint8_t sub;
  const char* name;
  InstructionHandler handler;
};

// The group's rows, in sub-opcode order.
std::span<const EvaluationInstruction> EvaluationInstructions();
// Fills the rows into the $D0 table.
void RegisterEvaluationInstructions();

}  // namespace kve
