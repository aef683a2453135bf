// The rows of the system-control group $80 whose services are the shell's: frame statistics, the
// pointer, presentation times and facts about the machine, keyboard and mouse input, and the main
// window and the screen. Each concern registers its rows into the group's table; the engine
// registers them at start-up, beside the rows the interpreter registers itself.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

void RegisterMachineInstructions(InstructionTable& group);  // $8006-$800A, $800E, $800F
void RegisterInputInstructions(InstructionTable& group);    // $8010-$801F
void RegisterScreenInstructions(InstructionTable& group);   // $8060-$8069, $806C-$806F

inline void RegisterShellSystemInstructions(InstructionTable& group) {
  RegisterMachineInstructions(group);
  RegisterInputInstructions(group);
  RegisterScreenInstructions(group);
}

}  // namespace kve
