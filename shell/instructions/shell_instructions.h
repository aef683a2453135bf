// The rows of the system-control groups $80 and $81 and of the debug group $E0 whose services
// are the shell's: frame statistics, the pointer, presentation times and facts about the machine,
// keyboard, mouse, touch and controller input, the main window and the screen, starting programs,
// and the lists the debug instructions show. Each concern registers its rows into the groups'
// tables; the engine registers them at start-up, beside the rows the interpreter registers
// itself.
#pragma once

#include "foundation/threads/main_thread.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

// $8006-$800A, $800E, $800F; $8101, $810A-$810C, $810E.
void RegisterMachineInstructions(InstructionTable& system80, InstructionTable& system81);
// $8010-$801F; $8107, $8110, $8111, $8114, $811E.
void RegisterInputInstructions(InstructionTable& system80, InstructionTable& system81);
void RegisterDeviceInstructions(InstructionTable& system81);  // $8116-$8119, $811B, $811D
// $8060-$8069, $806C-$806F; $8160-$8169, $816C-$816F.
void RegisterScreenInstructions(InstructionTable& system80, InstructionTable& system81);
// $80E0-$80E3, $80E8, $80EA, $80FC-$80FE; $81E0.
void RegisterProgramInstructions(InstructionTable& system80, InstructionTable& system81);
void RegisterDebugListInstructions(InstructionTable& debug);  // $E040, $E080

inline void RegisterShellSystemInstructions(InstructionTable& system80, InstructionTable& system81,
                                            InstructionTable& debug) {
  RegisterMachineInstructions(system80, system81);
  RegisterInputInstructions(system80, system81);
  RegisterDeviceInstructions(system81);
  RegisterScreenInstructions(system80, system81);
  RegisterProgramInstructions(system80, system81);
  RegisterDebugListInstructions(debug);
}

// A row whose service needs the main thread: a parallel script worker may not run it (it ends
// the worker with its refusal).
template <InstructionHandler Handler>
std::uint32_t MainThreadRow(CThread& thread) {
  RequireMainThreadServices();
  return Handler(thread);
}

// The rows that only answer 1.
inline std::uint32_t AnswerOne(CThread& thread) {
  thread.Push(1);
  return kHandlerNext;
}

}  // namespace kve
