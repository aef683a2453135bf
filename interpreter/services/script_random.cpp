/*
 * Returns the calling thread's own sequence, built on first use.
 */
#include "interpreter/services/script_random.h"

namespace kve {

platform::RandomSequence& ScriptRandom() {
  thread_local platform::RandomSequence sequence;
  return sequence;
}

}  // namespace kve
