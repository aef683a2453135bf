// The top-level opcode table through which every instruction is dispatched, the handler contract,
// and the fetch-and-dispatch loop that runs one thread's instructions. Each instruction family
// puts its handlers into the table when it is made; afterwards entries change only through
// SetBasicInstructionHandler (the memory watch may swap some while it is on).
//
// Adding an instruction: write the handler (`std::uint32_t Handler(CThread&)`: fetch the operands
// through the thread, pop the arguments, push the results, return a HandlerResult) and put it into
// the family's Register*Instructions function, for the top-level table here or, for a two-byte
// instruction, for its group's table (GroupInstructionTable, group_dispatch.h). Nothing else is
// needed: the loop calls every handler through the tables. Only the few hottest instructions also
// have an inline form in the loop (dispatch_loop.cpp); such a form must do exactly what the
// registered handler does, and the loop uses it only while the table still holds that handler.
#pragma once

#include <array>
#include <atomic>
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
// The top-level table. It changes only through SetBasicInstructionHandler, so that the dispatch
// loop learns of every change.
const InstructionTable& BasicInstructionTable();
// Puts a handler into the top-level table (null makes the opcode undefined) and gives back the
// one it replaces: for swapping entries while scripts run, and for stand-ins in tests. Families
// register their handlers through their Register*Instructions functions instead.
InstructionHandler SetBasicInstructionHandler(std::uint8_t opcode, InstructionHandler handler);

// For the dispatch loop.
namespace instruction_table_detail {
// Changes with every SetBasicInstructionHandler call.
const std::atomic<std::uint32_t>& TableGeneration();
// Whether every entry still holds the handler its family registered.
bool TableIsAsRegistered();
// Whether the opcode's entry still holds the handler its family registered.
bool IsRegisteredHandler(std::uint8_t opcode);
}  // namespace instruction_table_detail

// Runs the thread's instructions until a handler returns something other than kHandlerNext or
// limit instructions have run; returns the last handler result (kHandlerNext when the limit
// ended the run). An undefined first byte is a fatal script error, and so is a fetch outside the
// code area. Threads running in parallel may each run this at the same time.
std::uint32_t RunThreadInstructions(CThread& thread, std::uint32_t limit);

}  // namespace kve
