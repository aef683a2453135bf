// The system-control group $80 as far as the interpreter and the foundation provide its services:
// each concern registers its rows into the group's table (the registration is the table). The
// rows whose services belong to the shell (input, the window and the screen, frame statistics)
// are registered by the shell.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

void RegisterClockInstructions(InstructionTable& group);         // random numbers, clocks, machine
void RegisterGlobalMemoryInstructions(InstructionTable& group);  // global memory blocks
void RegisterFileInstructions(InstructionTable& group);          // files and folders
void RegisterDataFileInstructions(InstructionTable& group);      // data files, folders, media
void RegisterThreadInstructions(InstructionTable& group);        // programs, threads, waits
void RegisterSaveInstructions(InstructionTable& group);          // save slots, system save file
void RegisterFlagInstructions(InstructionTable& group);          // named flag arrays
void RegisterRecordInstructions(InstructionTable& group);        // history and data queues
void RegisterEventInstructions(InstructionTable& group);  // script events, independent procedures

// All of the above.
inline void RegisterSystemInstructions(InstructionTable& group) {
  RegisterClockInstructions(group);
  RegisterGlobalMemoryInstructions(group);
  RegisterFileInstructions(group);
  RegisterDataFileInstructions(group);
  RegisterThreadInstructions(group);
  RegisterSaveInstructions(group);
  RegisterFlagInstructions(group);
  RegisterRecordInstructions(group);
  RegisterEventInstructions(group);
}

}  // namespace kve
