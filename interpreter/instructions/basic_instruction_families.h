// Registration of the instruction families that make up the core instruction set: each puts its
// handlers into the top-level opcode table (the registration is the table).
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

void RegisterDataMovementInstructions(InstructionTable& table);  // push, load, store, SP, jumps
void RegisterArithmeticInstructions(InstructionTable& table);    // integer, compare, logic
void RegisterFixedPointInstructions(InstructionTable& table);    // 16.16, vectors, 64-bit
void RegisterMemoryStringInstructions(InstructionTable& table);  // byte blocks, strings, heap
void RegisterServiceInstructions(InstructionTable& table);       // boxes, dumps, clipboard
void RegisterCompoundInstructions(InstructionTable& table);      // fused local sequences
// Fills the sub-opcode table of group $7F: record sort, shared blocks.
void RegisterGroup7FInstructions(InstructionTable& group_table);

}  // namespace kve
