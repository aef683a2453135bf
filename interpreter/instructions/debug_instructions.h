// The debug group $E0: views into the engine for a game's developers. The interpreter registers
// its rows here; the lists shown in the list dialog are registered by the shell.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

void RegisterDebugInstructions(InstructionTable& debug);

}  // namespace kve
