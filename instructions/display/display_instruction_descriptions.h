// The descriptions of the display groups' rows, the names left to the families' row tables.
#pragma once

#include <span>

#include "interpreter/instructions/instruction_descriptions.h"

namespace kve {

std::span<const InstructionDescription> DisplayInstructionDescriptions();

}  // namespace kve
