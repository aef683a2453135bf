#include "foundation/scramble_generator.h"

#include <mutex>

namespace kve {
namespace {

// Created on first use and kept for the life of the process, so no start-up or shutdown step
// has to create or delete it.
std::mutex& GeneratorLock() {
  static std::mutex lock;
  return lock;
}

std::uint32_t generator_state = 0;

}  // namespace

void LockScrambleGenerator() { GeneratorLock().lock(); }

void UnlockScrambleGenerator() { GeneratorLock().unlock(); }

void SeedScrambleGenerator(std::uint32_t seed) { generator_state = seed; }

std::uint32_t NextScrambleByte() {
  generator_state = generator_state * kScrambleMultiplier + kScrambleIncrement;
  return (generator_state >> 16) & 0x7FFF;
}

}  // namespace kve
