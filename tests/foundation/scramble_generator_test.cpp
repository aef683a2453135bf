#include "foundation/containers/scramble_generator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kve {
namespace {

// Drawn with the bare generator functions.
std::vector<std::uint32_t> Draw(std::uint32_t seed, std::size_t count) {
  LockScrambleGenerator();
  SeedScrambleGenerator(seed);
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(NextScrambleByte());
  UnlockScrambleGenerator();
  return values;
}

std::vector<std::uint8_t> LowBytes(const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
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

TEST(ScrambleGenerator, RunsDrawTheSameBytesSinglyAndInBulk) {
  const std::vector<std::uint8_t> expected = LowBytes(Draw(77, 1000));
  for (std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 999, 1000}) {
    std::vector<std::uint8_t> single;
    std::vector<std::uint8_t> added(size, 0);
    std::vector<std::uint8_t> subtracted(size, 0);
    {
      ScrambleGeneratorRun run(77);
      for (std::size_t i = 0; i < size; ++i) single.push_back(run.Next());
    }
    ScrambleGeneratorRun(77).Add(added);
    ScrambleGeneratorRun(77).Subtract(subtracted);
    const std::vector<std::uint8_t> prefix(expected.begin(), expected.begin() + size);
    EXPECT_EQ(single, prefix) << size;
    EXPECT_EQ(added, prefix) << size;
    for (std::uint8_t& byte : subtracted) byte = static_cast<std::uint8_t>(-byte);
    EXPECT_EQ(subtracted, prefix) << size;
  }

  // A run leaves the generator where it stopped, with bulk steps in between.
  std::vector<std::uint8_t> bytes(13);
  {
    ScrambleGeneratorRun run(77);
    run.Add(bytes);
    run.Next();
  }
  LockScrambleGenerator();
  const auto next = static_cast<std::uint8_t>(NextScrambleByte());
  UnlockScrambleGenerator();
  EXPECT_EQ(next, expected[14]);
}

TEST(ScrambleGenerator, SeededRunsOnManyThreadsDoNotInterleave) {
  constexpr int kThreads = 8;
  constexpr std::size_t kValues = 5000;
  std::vector<std::vector<std::uint8_t>> expected;
  for (int t = 0; t < kThreads; ++t) {
    expected.push_back(LowBytes(Draw(static_cast<std::uint32_t>(t), kValues)));
  }

  std::vector<std::vector<std::uint8_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Bare draws while holding the lock, interleaved with other threads' runs.
        seen[t] = LowBytes(Draw(static_cast<std::uint32_t>(t), kValues));
        if (seen[t] != expected[t]) return;
        ScrambleGeneratorRun run(static_cast<std::uint32_t>(t));
        for (std::size_t i = 0; i < kValues; ++i) seen[t][i] = run.Next();
        if (seen[t] != expected[t]) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected[t]) << "thread " << t;
}

}  // namespace
}  // namespace kve
