// Random numbers: the C runtime's 15-bit linear congruential sequence, kept bit for bit so that
// scripts that seed it see the same numbers as the engine always gave them, and bytes from the
// operating system's cryptographic source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve::platform {

// Largest value RandomSequence::Next returns.
inline constexpr int kRandomSequenceMax = 0x7FFF;

// One generator state: x := x * 214013 + 2531011 (mod 2^32), result (x >> 16) & 0x7FFF.
// A new sequence starts from seed 1, as the C runtime does before the first srand. Not thread
// safe: each owner keeps its own object (or guards a shared one).
class RandomSequence {
 public:
  explicit RandomSequence(std::uint32_t seed = 1) : state_(seed) {}

  // Restarts the sequence; the same seed always gives the same numbers.
  void Seed(std::uint32_t seed) { state_ = seed; }

  // The next number, 0 to kRandomSequenceMax.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// Fills size bytes at data from the kernel's cryptographic source, blocking only until that
// source is initialised at boot. Returns false (data partly written, contents unspecified) when
// the source is not available.
bool FillSecureRandom(void* data, std::size_t size);

}  // namespace kve::platform
