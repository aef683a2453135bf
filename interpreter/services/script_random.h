// The random numbers scripts draw: one sequence per operating-system thread, as the runtime's
// generator keeps one per thread. Engine effects that draw "script" random numbers use it too, so
// that a seed a script sets makes them repeat.
#pragma once

#include "platform/random.h"

namespace kve {

platform::RandomSequence& ScriptRandom();

}  // namespace kve
