// The sound-control instruction group $A0: music on the 16 stream channels, effect sounds on
// the 128 whole-sound channels, the group volumes, CD audio and the system sound. Each handler
// pops its arguments (the last one first), runs the validators before anything else, and calls
// the sound services; the direct rows call the sound manager under engine lock 2. Effect loads
// and the background music open wait as procedures on the background loader.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/vm/instruction_table.h"

namespace kve {

struct SoundInstruction {
  std::uint8_t sub;
  const char* name;
  InstructionHandler handler;
};

// The group's rows, in sub-opcode order.
std::span<const SoundInstruction> SoundInstructions();
void RegisterSoundInstructions(InstructionTable& sound_a0);

}  // namespace kve
