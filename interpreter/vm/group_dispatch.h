// The eleven group tables: instructions of two opcode bytes, a group byte and a sub-opcode. Each
// group byte has a dispatcher in the top-level table that reads the sub-opcode and calls the
// group table's handler; an empty entry is a fatal script error with the family's message.
// The families put their handlers into the group tables at start-up.
#pragma once

#include <cstdint>

#include "interpreter/vm/instruction_table.h"

namespace kve {

// The table of a group byte ($7F $80 $81 $90 $91 $92 $A0 $B0 $C0 $D0 $E0); null for other bytes.
InstructionTable* GroupInstructionTable(std::uint8_t group);

// Puts the eleven group dispatchers into the top-level table.
void RegisterGroupDispatchers(InstructionTable& table);

// What every row of a group runs inside: the runner calls the row's handler and gives back its
// result, keeping whatever the group's rows need in place around the call. Without one (null)
// the dispatcher calls the handler itself. Set at start-up, before scripts run.
using GroupRowRunner = std::uint32_t (*)(InstructionHandler handler, CThread& thread);
void SetGroupRowRunner(std::uint8_t group, GroupRowRunner runner);

}  // namespace kve
