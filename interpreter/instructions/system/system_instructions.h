// The system-control groups $80 and $81 as far as the interpreter and the foundation provide
// their services: each concern registers its rows into the groups' tables (the registration is
// the table). The rows whose services belong to the shell (input, the window and the screen,
// facts about the machine, starting programs) are registered by the shell.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

void RegisterClockInstructions(InstructionTable& group);         // random numbers, clocks, machine
void RegisterGlobalMemoryInstructions(InstructionTable& group);  // global memory blocks
void RegisterFileInstructions(InstructionTable& group);          // files and folders
void RegisterDataFileInstructions(InstructionTable& group);      // data files, folders, media
void RegisterThreadInstructions(InstructionTable& group);        // programs, threads, waits
// Save slots, the system save file and a save image in script memory.
void RegisterSaveInstructions(InstructionTable& group, InstructionTable& system81);
void RegisterFlagInstructions(InstructionTable& group);    // named flag arrays
void RegisterRecordInstructions(InstructionTable& group);  // history and data queues
void RegisterEventInstructions(InstructionTable& group);   // script events, independent procedures
// Script locks and named mutexes.
void RegisterLockInstructions(InstructionTable& system80, InstructionTable& system81);
void RegisterContainerInstructions(InstructionTable& system80);  // unpacking containers
// Keyed lists, string tables, string lists and record searches.
void RegisterTableInstructions(InstructionTable& system80, InstructionTable& system81);
void RegisterPluginInstructions(InstructionTable& system80);  // script plug-in libraries
// The installer's services, checksums and MD5.
void RegisterInstallationInstructions(InstructionTable& system80, InstructionTable& system81);
void RegisterTextInstructions(InstructionTable& system81);     // encodings, language, group texts
void RegisterSettingInstructions(InstructionTable& system81);  // user, machine, engine settings
void RegisterQueuedFileInstructions(InstructionTable& system81);   // queued files, file times
void RegisterArchiveInstructions(InstructionTable& system81);      // data files, drives, dialogs
void RegisterChildThreadInstructions(InstructionTable& system81);  // child threads

// All of the above.
inline void RegisterSystemInstructions(InstructionTable& system80, InstructionTable& system81) {
  RegisterClockInstructions(system80);
  RegisterGlobalMemoryInstructions(system80);
  RegisterFileInstructions(system80);
  RegisterDataFileInstructions(system80);
  RegisterThreadInstructions(system80);
  RegisterSaveInstructions(system80, system81);
  RegisterFlagInstructions(system80);
  RegisterRecordInstructions(system80);
  RegisterEventInstructions(system80);
  RegisterLockInstructions(system80, system81);
  RegisterContainerInstructions(system80);
  RegisterTableInstructions(system80, system81);
  RegisterPluginInstructions(system80);
  RegisterInstallationInstructions(system80, system81);
  RegisterTextInstructions(system81);
  RegisterSettingInstructions(system81);
  RegisterQueuedFileInstructions(system81);
  RegisterArchiveInstructions(system81);
  RegisterChildThreadInstructions(system81);
}

}  // namespace kve
