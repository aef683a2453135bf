// What a game maker reads about each group instruction: its arguments in the order the script
// pushes them, what it pushes back and what it does. Each library that registers rows keeps their
// descriptions beside its registrations, keyed by group byte and sub-opcode; a row whose family
// table names it (the display and sound rows) leaves the name here empty, the other rows carry
// their name here. The assembler's --list reference and name lookup read these.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

struct InstructionDescription {
  std::uint8_t group;
  std::uint8_t sub;
  const char* name;       // null where the family's row table names the row
  const char* arguments;  // comma-separated in push order; empty for none
  const char* pushes;     // empty when nothing is pushed
  const char* meaning;
};

// The rows of groups $7F, $80, $81 and $E0 that the interpreter registers.
std::span<const InstructionDescription> InterpreterInstructionDescriptions();
// The one-byte instructions, with group 0 and the opcode as sub-opcode.
std::span<const InstructionDescription> BasicInstructionDescriptions();

}  // namespace kve
