// The instructions that move between pieces of code: pushing a code offset ($06), calling the
// offset on the evaluation stack ($16) and returning ($17). Calls check the room in the stack
// area and record the call for error reports; a return from the outermost level ends the thread.
#pragma once

#include <cstdint>

#include "interpreter/vm/instruction_table.h"

namespace kve {

class CThread;

// Jumps to a code offset taken from the script: fatal for 0 when null_is_fatal, and for an
// offset outside the code area.
void JumpToCodeOffset(CThread& thread, std::uint32_t target, bool null_is_fatal);
// Records the call at the instruction start, stores the return offset in the stack area and
// jumps. Fatal when the stack area has no room for the return offset.
void CallCodeOffset(CThread& thread, std::uint32_t target, std::uint32_t return_offset);

std::uint32_t PushCodeOffset(CThread& thread);  // $06
std::uint32_t CallOnStack(CThread& thread);     // $16
std::uint32_t ReturnFromCall(CThread& thread);  // $17

void RegisterCallInstructions(InstructionTable& table);

}  // namespace kve
