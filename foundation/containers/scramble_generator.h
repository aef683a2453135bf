// The process-wide scramble generator: a 32-bit linear congruential generator whose byte stream
// is added to (or subtracted from) stored data by the DSC and SDC containers and the save slots.
// It catches damage, together with the sums those formats store; it protects nothing.
//
// There is one generator state for the whole process. A user seeds it and draws its bytes while
// holding the generator lock, so seeded runs on different threads never interleave.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

// The recurrence's constants. Every scrambled file written by the engine or our tools depends on
// them: they must never change.
inline constexpr std::uint32_t kScrambleMultiplier = 0x2C9277B5;
inline constexpr std::uint32_t kScrambleIncrement = 0xAC564B05;

constexpr std::uint32_t ScrambleStep(std::uint32_t state) {
  return state * kScrambleMultiplier + kScrambleIncrement;
}

void LockScrambleGenerator();
void UnlockScrambleGenerator();

// Both require the generator lock.
void SeedScrambleGenerator(std::uint32_t seed);
// Advances the state one step and returns 15 bits from its upper half; users take the low 8.
std::uint32_t NextScrambleByte();

// One seeded run: holds the generator lock from seeding to the last byte. The run draws from its
// own copy of the state and leaves the generator where it stopped, so while it is open every
// byte must come through it.
class ScrambleGeneratorRun {
 public:
  explicit ScrambleGeneratorRun(std::uint32_t seed);
  ~ScrambleGeneratorRun();
  ScrambleGeneratorRun(const ScrambleGeneratorRun&) = delete;
  ScrambleGeneratorRun& operator=(const ScrambleGeneratorRun&) = delete;

  // The low 8 bits of the next value.
  std::uint8_t Next() {
    state_ = ScrambleStep(state_);
    return static_cast<std::uint8_t>(state_ >> 16);
  }
  // Add (or subtract) the next bytes.size() scramble bytes to the bytes, modulo 256, exactly as
  // drawing them one by one would.
  void Add(std::span<std::uint8_t> bytes);
  void Subtract(std::span<std::uint8_t> bytes);

 private:
  std::uint32_t state_;
};

}  // namespace kve
