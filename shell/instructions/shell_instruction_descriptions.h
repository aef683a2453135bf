// The descriptions of the rows of groups $80, $81 and $E0 that the shell registers.
#pragma once

#include <span>

#include "interpreter/instructions/instruction_descriptions.h"

namespace kve {

std::span<const InstructionDescription> ShellInstructionDescriptions();

}  // namespace kve
