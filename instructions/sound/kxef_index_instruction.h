// $C0F0 LOAD_KXEF_INDEX: reads a sound bank's effect index into the script's memory. It sits in
// group $C0 but stands on the sound library, so it is built and registered with the sound
// instructions.
#pragma once

#include "instructions/sound/sound_instructions.h"

namespace kve {

SoundInstruction KxefIndexInstruction();
void RegisterKxefIndexInstruction(InstructionTable& group_c0);

}  // namespace kve
