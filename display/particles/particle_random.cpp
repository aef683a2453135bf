#include "display/particles/particle_random.h"

#include "foundation/numeric/thread_random.h"

namespace kve {

std::int64_t RandomUpTo(std::int64_t n) {
  // Nothing to choose from: no draw, so that work with ranges of 0 leaves every sequence as it
  // was whichever thread does it.
  if (n <= 0) return 0;
  platform::RandomSequence& sequence = ThreadRandomSequence();
  const std::int64_t r1 = sequence.Next();
  const std::int64_t r2 = sequence.Next();
  return ((r1 << 15) | r2) % (n + 1);
}

std::int64_t RandomAround(std::int64_t centre, std::int64_t range) {
  return centre + RandomUpTo(2 * range) - range;
}

}  // namespace kve
