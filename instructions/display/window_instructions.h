// The window-object instructions of groups $90, $91 and $92 that create, place and configure
// window objects, set their font and cursor, print text into them and draw into their layers:
// each handler pops its arguments (the last one first), checks them, calls the window operation
// of the display-object manager and turns its codes into the script's fatal messages.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

// $9080-$9089, $90A7; $9188-$918E, $9191, $9193; $9288-$928E, $9291, $9295.
void RegisterWindowInstructions(InstructionTable& graphics90, InstructionTable& graphics91,
                                InstructionTable& graphics92);

}  // namespace kve
