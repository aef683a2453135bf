// The calling thread's 15-bit random sequence: the one the scripts' random-number instructions
// seed and draw from, and that engine code running for a script (the random vector map) draws
// from too, so that one seed fixes both. Each operating-system thread has its own sequence, which
// starts as if seeded with 1.
#pragma once

#include "platform/system/random.h"

namespace kve {

platform::RandomSequence& ThreadRandomSequence();

}  // namespace kve
