// User-defined instructions $FF00-$FFEF: up to 240 registered programs that any thread calls like
// an instruction. A call appends the built-in "Mediation program" and then the registered program
// to the calling thread's code area; the mediation code calls the program, and its return lands
// on $FF $F8, which removes both programs again and resumes the caller. So calls nest and the
// code area behaves as a stack of program images. $FF $F0 registers and $FF $F1 unregisters.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interpreter/vm/instruction_table.h"

namespace kve {

inline constexpr std::uint32_t kUserProgramSlotCount = 240;
inline constexpr const char* kMediationProgramName = "Mediation program";

// The built-in image: header 16 bytes, code 06 10 00 16 FF F8 and ten zero bytes.
std::span<const std::uint8_t> MediationProgramImage();

// Empties the slot, then loads [archive : name] (asking for the media until found) and keeps a
// copy of the whole image. false when it could not be loaded (the slot stays empty) or the slot
// is above 239.
bool RegisterUserProgram(std::uint32_t slot, std::string_view archive, std::string_view name);
// true when the slot held a program.
bool UnregisterUserProgram(std::uint32_t slot);
void UnregisterAllUserPrograms();
bool IsUserProgramRegistered(std::uint32_t slot);

// The handler of $FF.
std::uint32_t DispatchUserDefined(CThread& thread);

void RegisterUserDefinedInstructions(InstructionTable& table);

}  // namespace kve
