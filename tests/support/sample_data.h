// Deterministic sample data for codec tests and benchmarks: blocks of text, picture bytes and
// zeros in turn, as game data files mix them, or plain random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kve::testing {

std::vector<std::uint8_t> MixedSampleData(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed);

}  // namespace kve::testing
