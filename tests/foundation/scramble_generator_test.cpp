#include "foundation/scramble_generator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kve {
namespace {

std::vector<std::uint32_t> Draw(std::uint32_t seed, std::size_t count) {
  ScrambleGeneratorRun run(seed);
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(NextScrambleByte());
  return values;
}

// Every stored DSC and SDC file and every scrambled save slot depends on this exact sequence.
TEST(ScrambleGenerator, SequenceIsFixedForever) {
  struct Case {
    std::uint32_t seed;
    std::vector<std::uint32_t> values;
  };
  const Case cases[] = {
      {0, {0x2C56, 0x4712, 0x21DD, 0x3463, 0x567C, 0x3958}},
      {999, {0x1BE7, 0x0972, 0x6E8E, 0x72A5, 0x70AF, 0x6915}},
      {0xDEADBEEF, {0x593D, 0x43C2, 0x77F6, 0x1823, 0x5F27, 0x3EFB}},
  };
  for (const Case& c : cases) EXPECT_EQ(Draw(c.seed, c.values.size()), c.values) << c.seed;
}

TEST(ScrambleGenerator, ValuesHaveFifteenBitsAndReseedingRestarts) {
  const std::vector<std::uint32_t> first = Draw(12345, 10000);
  for (std::uint32_t value : first) EXPECT_LE(value, 0x7FFFu);
  EXPECT_EQ(Draw(12345, 10000), first);
}

TEST(ScrambleGenerator, SeededRunsOnManyThreadsDoNotInterleave) {
  constexpr int kThreads = 8;
  constexpr std::size_t kValues = 5000;
  std::vector<std::vector<std::uint32_t>> expected;
  for (int t = 0; t < kThreads; ++t)
    expected.push_back(Draw(static_cast<std::uint32_t>(t), kValues));

  std::vector<std::vector<std::uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        seen[t] = Draw(static_cast<std::uint32_t>(t), kValues);
        if (seen[t] != expected[t]) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected[t]) << "thread " << t;
}

}  // namespace
}  // namespace kve
