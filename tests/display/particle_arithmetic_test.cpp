// The particles' wrapping arithmetic against its plain forms: a phase advanced with at most one
// subtraction equals the remainder, and a scaled step in 64 bits equals the 128-bit product's
// quotient, at the edges and on random values.
#include "display/particles/particle_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/system/random.h"

namespace kve {
namespace {

// Checks AdvancePhase and ScaledStep against slow reference forms that widen first and divide
// afterwards. PlainPhase adds in 64 bits and takes the remainder by frame_count << 16; PlainStep
// multiplies in 128 bits before it divides. Both tests build a table of hand-picked edges, append
// 20000 random rows from a fixed seed and compare row by row, so a failing row comes up again on
// the next run. With no frames there is no cycle, and the cast wraps the phase at 32 bits.
std::uint32_t PlainPhase(std::uint32_t phase, std::uint32_t speed, std::uint32_t frame_count) {
  std::uint64_t next = std::uint64_t{phase} + speed;
  if (frame_count != 0) next %= std::uint64_t{frame_count} << 16;
  return static_cast<std::uint32_t>(next);
}

// The product of two 64-bit values fits in 128 bits, so nothing is lost before the division. The
// quotient truncates toward zero: -7 x 3 / 2 gives -10. One wider than 64 bits keeps its low 64
// bits in the cast.
std::int64_t PlainStep(std::int64_t difference, std::int64_t step, std::int64_t length) {
  return static_cast<std::int64_t>(static_cast<__int128>(difference) * step / length);
}

// 64 random bits from the 15-bit sequence.
std::uint64_t Bits(platform::RandomSequence& random) {
  std::uint64_t bits = 0;
  // Five draws give 75 bits; the 11 highest are shifted out, which leaves 64 random ones.
  for (int i = 0; i < 5; ++i) bits = bits << 15 | static_cast<std::uint64_t>(random.Next());
  return bits;
}

TEST(ParticleArithmeticTest, PhaseWrapsAsTheRemainder) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t phase, speed, frames;
  };
  // With 4 frames a cycle is 0x40000: 0x3FFFF + 0x40001 is 0x80000, two whole cycles, so the
  // result is 0 and a single subtraction would not reach it.
  std::vector<Case> cases = {
      {0, 0, 0},
      {kMax, kMax, 0},
      {0, 0, 1},
      {0xFFFF, 1, 1},
      {0x10000, 0, 1},
      {0x1FFFF, 0x10000, 2},
      {0x1FFFF, 1, 2},
      {0, 0x40000, 4},
      {0x3FFFF, 0x40000, 4},
      {0x3FFFF, 0x40001, 4},
      {kMax, kMax, 32},
      {0x1FFFFF, 0x200000, 32},
      {5, kMax, 3},
      {kMax, 0, 32},
      {0x1F0000, 0x8000, 32},
  };
  platform::RandomSequence random(17);
  for (int i = 0; i < 20000; ++i) {
    const auto frames = static_cast<std::uint32_t>(random.Next() % 34);
    // At least one frame's worth, because the cycle is a divisor below even when the row has no
    // frames.
    const std::uint32_t cycle = std::max<std::uint32_t>(frames, 1) << 16;
    // Phases inside and past a cycle, speeds below, around and far beyond one.
    const auto phase = static_cast<std::uint32_t>(i % 3 == 0 ? Bits(random) : Bits(random) % cycle);
    const auto speed = static_cast<std::uint32_t>(i % 4 == 0   ? Bits(random)
                                                  : i % 4 == 1 ? Bits(random) % (2 * cycle)
                                                               : Bits(random) % 0x20000);
    cases.push_back({phase, speed, frames});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(AdvancePhase(c.phase, c.speed, c.frames), PlainPhase(c.phase, c.speed, c.frames))
        << c.phase << " + " << c.speed << " over " << c.frames << " frames";
  }
}

TEST(ParticleArithmeticTest, ScaledStepEqualsThe128BitQuotient) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kVelocity = std::int64_t{1} << 32;  // a difference of two velocities
  struct Case {
    std::int64_t difference, step, length;
  };
  // 2^31 x 2^32 is 2^63, one more than a signed 64-bit value holds, while its negative just fits;
  // the two rows over 5 stand on either side of that edge.
  std::vector<Case> cases = {
      {0, 0, 1},
      {7, 3, 2},
      {-7, 3, 2},
      {7, -3, 2},
      {kVelocity - 1, kMax, 1},
      {-kVelocity, kMax, 3},
      {kVelocity - 1, kMax, kMax},
      {-kVelocity, kMax, kMax},
      {kMin, 1, 1},
      {kMin, 1, 7},
      {kMax, kMax, kMax},
      {kMin, -1, 2},
      {std::int64_t{1} << 31, std::int64_t{1} << 32, 5},
      {-(std::int64_t{1} << 31), std::int64_t{1} << 32, 5},
  };
  platform::RandomSequence random(23);
  for (int i = 0; i < 20000; ++i) {
    const auto difference = static_cast<std::int64_t>(Bits(random) % (2 * kVelocity)) - kVelocity;
    const std::int64_t step = i % 2 == 0 ? static_cast<std::int64_t>(Bits(random) >> 1)
                                         : static_cast<std::int64_t>(Bits(random) % 100000);
    const std::int64_t length =
        1 + (i % 3 == 0 ? static_cast<std::int64_t>(Bits(random) >> 1) : random.Next());
    cases.push_back({difference, step, length < 1 ? 1 : length});
  }
  for (const Case& c : cases) {
    ASSERT_EQ(ScaledStep(c.difference, c.step, c.length), PlainStep(c.difference, c.step, c.length))
        << c.difference << " x " << c.step << " / " << c.length;
  }
}

}  // namespace
}  // namespace kve
