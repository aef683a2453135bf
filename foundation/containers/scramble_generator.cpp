#include "foundation/containers/scramble_generator.h"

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

// Long buffers are scrambled in 8 interleaved lanes, each stepping 8 values at a time, so that
// the steps do not wait on one another.
constexpr std::size_t kLanes = 8;

struct Leap {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
};

constexpr Leap LeapOf(std::size_t steps) {
  Leap leap;
  for (std::size_t i = 0; i < steps; ++i) {
    leap.multiplier *= kScrambleMultiplier;
    leap.increment = leap.increment * kScrambleMultiplier + kScrambleIncrement;
  }
  return leap;
}

template <bool kAdd>
void Apply(std::uint32_t& state, std::span<std::uint8_t> bytes) {
  constexpr Leap kLeap = LeapOf(kLanes);
  std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  std::uint32_t s = state;
  std::size_t i = 0;
  if (size >= kLanes) {
    std::uint32_t lanes[kLanes];
    for (std::uint32_t& lane : lanes) lane = s = ScrambleStep(s);
    for (; i + kLanes <= size; i += kLanes) {
      for (std::size_t l = 0; l < kLanes; ++l) {
        const auto value = static_cast<std::uint8_t>(lanes[l] >> 16);
        p[i + l] = static_cast<std::uint8_t>(kAdd ? p[i + l] + value : p[i + l] - value);
      }
      s = lanes[kLanes - 1];
      for (std::uint32_t& lane : lanes) lane = lane * kLeap.multiplier + kLeap.increment;
    }
  }
  for (; i < size; ++i) {
    s = ScrambleStep(s);
    const auto value = static_cast<std::uint8_t>(s >> 16);
    p[i] = static_cast<std::uint8_t>(kAdd ? p[i] + value : p[i] - value);
  }
  state = s;
}

}  // namespace

void LockScrambleGenerator() { GeneratorLock().lock(); }

void UnlockScrambleGenerator() { GeneratorLock().unlock(); }

void SeedScrambleGenerator(std::uint32_t seed) { generator_state = seed; }

std::uint32_t NextScrambleByte() {
  generator_state = ScrambleStep(generator_state);
  return (generator_state >> 16) & 0x7FFF;
}

ScrambleGeneratorRun::ScrambleGeneratorRun(std::uint32_t seed) : state_(seed) {
  LockScrambleGenerator();
  SeedScrambleGenerator(seed);
}

ScrambleGeneratorRun::~ScrambleGeneratorRun() {
  SeedScrambleGenerator(state_);
  UnlockScrambleGenerator();
}

void ScrambleGeneratorRun::Add(std::span<std::uint8_t> bytes) { Apply<true>(state_, bytes); }

void ScrambleGeneratorRun::Subtract(std::span<std::uint8_t> bytes) { Apply<false>(state_, bytes); }

}  // namespace kve
