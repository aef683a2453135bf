// The descriptions of the evaluation group $D0's rows, the names left to its row table.
#pragma once

#include <span>

#include "interpreter/instructions/instruction_descriptions.h"

namespace kve {

std::span<const InstructionDescription> EvaluationInstructionDescriptions();

}  // namespace kve
