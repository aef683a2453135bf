// The top-level opcode table through which every instruction is dispatched, the handler contract,
// and the plain fetch-and-dispatch loop that runs one thread's instructions. Each instruction
// family puts its handlers into the table; the table is writable because the memory watch swaps
// some entries while it is on.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

class CThread;

// What a handler tells the scheduler.
enum HandlerResult : std::uint32_t {
  kHandlerNext = 0,          // go on with the next instruction of the thread
  kHandlerEndTurn = 1,       // end the thread's turn
  kHandlerReexamine = 2,     // look at the thread again at once (it may wait on a procedure now)
  kHandlerSwitchThread = 3,  // go on with the thread stored as the switch target
  kHandlerThreadEnded = 4,   // the thread has ended
  kHandlerRestart = 5,       // restart from the start program
  kHandlerQuit = 6,          // quit the engine
};

using InstructionHandler = std::uint32_t (*)(CThread& thread);

// The 256 entries, indexed by the first opcode byte; null entries are undefined instructions.
using InstructionTable = std::array<InstructionHandler, 256>;
InstructionTable& BasicInstructionTable();

// Runs the thread's instructions until a handler returns something other than kHandlerNext or
// limit instructions have run; returns the last handler result (kHandlerNext when the limit
// ended the run). An undefined first byte is a fatal script error.
std::uint32_t RunThreadInstructions(CThread& thread, std::uint32_t limit);

}  // namespace kve
