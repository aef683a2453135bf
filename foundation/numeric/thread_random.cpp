/*
 * Returns a thread-local sequence that lives as long as its thread.
 */
#include "foundation/numeric/thread_random.h"

namespace kve {

platform::RandomSequence& ThreadRandomSequence() {
  thread_local platform::RandomSequence sequence;
  return sequence;
}

}  // namespace kve
