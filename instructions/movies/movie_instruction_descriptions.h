// The descriptions of the movie rows of groups $91 and $92, the names left to their row table.
#pragma once

#include <span>

#include "interpreter/instructions/instruction_descriptions.h"

namespace kve {

std::span<const InstructionDescription> MovieInstructionDescriptions();

}  // namespace kve
