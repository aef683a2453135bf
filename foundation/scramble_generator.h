// The process-wide scramble generator: a 32-bit linear congruential generator whose byte stream
// is added to (or subtracted from) stored data by the DSC and SDC containers and the save slots.
// It catches damage, together with the sums those formats store; it protects nothing.
//
// There is one generator state for the whole process. A user seeds it and draws its bytes while
// holding the generator lock, so seeded runs on different threads never interleave.
#pragma once

#include <cstdint>

namespace kve {

// The recurrence's constants. Every scrambled file written by the engine or our tools depends on
// them: they must never change.
inline constexpr std::uint32_t kScrambleMultiplier = 0x2C9277B5;
inline constexpr std::uint32_t kScrambleIncrement = 0xAC564B05;

void LockScrambleGenerator();
void UnlockScrambleGenerator();

// Both require the generator lock.
void SeedScrambleGenerator(std::uint32_t seed);
// Advances the state one step and returns 15 bits from its upper half; users take the low 8.
std::uint32_t NextScrambleByte();

// Holds the generator lock for one seeded run.
class ScrambleGeneratorRun {
 public:
  explicit ScrambleGeneratorRun(std::uint32_t seed) {
    LockScrambleGenerator();
    SeedScrambleGenerator(seed);
  }
  ~ScrambleGeneratorRun() { UnlockScrambleGenerator(); }
  ScrambleGeneratorRun(const ScrambleGeneratorRun&) = delete;
  ScrambleGeneratorRun& operator=(const ScrambleGeneratorRun&) = delete;

  std::uint8_t Next() { return static_cast<std::uint8_t>(NextScrambleByte()); }
};

}  // namespace kve
