// The particles' random numbers, drawn from the calling thread's 15-bit sequence: the main
// thread's for emission, wind and snow (so that a script's seed fixes them), each worker's own for
// what a particle draws while it is stepped there.
#pragma once

#include <cstdint>

namespace kve {

// 0..n from two draws r1, r2: ((r1 << 15) | r2) mod (n + 1); 0 without a draw for n <= 0.
std::int64_t RandomUpTo(std::int64_t n);
// centre ± range: centre + RandomUpTo(2 range) - range.
std::int64_t RandomAround(std::int64_t centre, std::int64_t range);

}  // namespace kve
