// The movie instructions of groups $91 and $92: movies played into bitmap slots, the full-window
// movie player and the screen movie from an archive. They stand on the movie services of the
// media library and are built with it.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/vm/instruction_table.h"

namespace kve {

struct MovieInstruction {
  std::uint8_t group;
  std::uint8_t sub;
  const char* name;
  InstructionHandler handler;
};

std::span<const MovieInstruction> MovieInstructions();
void RegisterMovieInstructions(InstructionTable& display_91, InstructionTable& display_92);

}  // namespace kve
