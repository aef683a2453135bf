// Random numbers, clocks and the machine ($8000-$8005, $800B-$800D), run by the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "interpreter/run/engine_run_state.h"
#include "interpreter/services/instruction_services.h"
#include "platform/system/physical_memory.h"
#include "platform/system/random.h"
#include "platform/system/time.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"

namespace kve {
namespace {

using testing::ManualEngineClock;
using testing::RunProgram;
using testing::System;
using testing::WordAt;

using Words = std::vector<std::uint32_t>;

// Seeding pushes nothing, so the four stack values are the four draws. The last one is 41 again
// because the second seeding starts the sequence over.
TEST(SystemClockTest, SeededSequenceRepeats) {
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0x00, {1});
    for (int i = 0; i < 3; ++i) System(a, 0x01);
    System(a, 0x00, {1});
    System(a, 0x01);
  });
  EXPECT_EQ(outcome.stack, (Words{41, 18467, 6334, 41}));
}

// n <= 0 gives 0 and draws nothing; n > 0 takes three draws.
TEST(SystemClockTest, RandomBelowDrawsThreeTimesOrNotAtAll) {
  platform::RandomSequence reference(1);
  const auto a = static_cast<std::uint32_t>(reference.Next());
  const auto b = static_cast<std::uint32_t>(reference.Next());
  const auto c = static_cast<std::uint32_t>(reference.Next());
  const std::uint32_t fourth = static_cast<std::uint32_t>(reference.Next());
  const auto outcome = RunProgram([](auto& s) {
    System(s, 0x00, {1});
    System(s, 0x02, {0});
    System(s, 0x02, {-5});
    System(s, 0x01);  // still the first draw
    System(s, 0x00, {1});
    System(s, 0x02, {1000});
    System(s, 0x01);
    System(s, 0x00, {1});
    System(s, 0x02, {1});
  });
  // Shifts bind tighter than the exclusive or, so each draw is mixed in below the earlier ones.
  // With the draws 41, 18467 and 6334 the mix is 0x613BBE = 6372286, and the remainder by 1000 is
  // 286. The fourth draw after it proves that exactly three were used.
  EXPECT_EQ(outcome.stack, (Words{0, 0, 41, ((a << 8 ^ b) << 8 ^ c) % 1000, fourth, 0}));
}

// Each operating-system thread has its own sequence, starting from seed 1.
TEST(SystemClockTest, EveryThreadHasItsOwnSequence) {
  RunProgram([](auto& a) { System(a, 0x00, {99}); });
  testing::ProgramOutcome other;
  std::thread worker([&other] { other = RunProgram([](auto& a) { System(a, 0x01); }); });
  // The join has to come before the stack is read, since the worker writes it. Seed 99 on the
  // test's own thread must not show in the worker's first draw.
  worker.join();
  EXPECT_EQ(other.stack, Words{41});
}

TEST(SystemClockTest, RecentFrameTimesNewestFirst) {
  // Frame times outlive a program run, so they are cleared before and after to keep tests
  // independent.
  ClearFrameTimes();
  for (std::uint32_t ms : {5u, 6u, 7u}) RecordFrameTime(ms);
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0x03, {0x100, 2});
    System(a, 0x03, {0x200, 0});
    System(a, 0x03, {0x200, 601});
  });
  // Asking for two of the three recorded times succeeds; the counts 0 and 601 are both refused
  // with 0.
  EXPECT_EQ(outcome.stack, (Words{1, 0, 0}));
  EXPECT_EQ(WordAt(0x100), 7u);
  EXPECT_EQ(WordAt(0x104), 6u);
  ClearFrameTimes();
}

TEST(SystemClockTest, ClocksTimeAndMachine) {
  ManualEngineClock clock;
  clock.Advance(1234);
  SetBandAreaSource([] { return 12000u; });
  const auto outcome = RunProgram([](auto& a) {
    System(a, 0x04);
    System(a, 0x05, {0x300});
    System(a, 0x0B);
    System(a, 0x0C, {0x320});
    System(a, 0x0D);
  });
  // Taken out before the first ASSERT, which may leave the test early. A source left behind would
  // break the test that expects a band area of zero.
  SetBandAreaSource(nullptr);
  // $800C pushes nothing and $800D pushes two values, total before available, which makes five
  // from five instructions.
  ASSERT_EQ(outcome.stack.size(), 5u) << outcome.fatal_message;
  EXPECT_EQ(outcome.stack[0], 1234u);
  EXPECT_EQ(outcome.stack[1], 1u);
  // The time is two words wide and either half alone may be zero, so they are tested together.
  EXPECT_NE(WordAt(0x300) | WordAt(0x304), 0u);
  EXPECT_EQ(outcome.stack[2], 12000u);

  std::uint16_t fields[8];
  std::memcpy(fields, testing::SaveData().data() + 0x320, sizeof fields);
  const platform::LocalTime now = platform::GetLocalTime();
  // The clock is read again after the run, so just the year is compared exactly; the faster fields
  // are held to their ranges.
  EXPECT_EQ(fields[0], now.year);
  EXPECT_GE(fields[1], 1);
  EXPECT_LE(fields[1], 12);
  EXPECT_LE(fields[2], 6);  // day of week
  EXPECT_GE(fields[3], 1);

  // Memory figures are capped at 0x7FFFFFFF.
  const platform::PhysicalMemory memory = platform::GetPhysicalMemory();
  const std::uint32_t total = outcome.stack[3];
  const std::uint32_t available = outcome.stack[4];
  EXPECT_EQ(total, memory.total > 0x7FFFFFFF ? 0x7FFFFFFFu : memory.total);
  EXPECT_GT(total, 0u);
  // Free memory changes between two readings, so it is checked against the cap and not against the
  // second reading.
  EXPECT_LE(available, 0x7FFFFFFFu);
}

TEST(SystemClockTest, BandAreaIsZeroWithoutTheCompositor) {
  EXPECT_EQ(RunProgram([](auto& a) { System(a, 0x0B); }).stack, Words{0});
}

}  // namespace
}  // namespace kve
