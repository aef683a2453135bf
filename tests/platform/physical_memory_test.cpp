/*
 * Feeds made-up text in the form of /proc/meminfo to the parser, which turns kB figures into
 * bytes, then checks that the real machine's figures are plausible.
 */
#include "platform/system/physical_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace kve::platform {
namespace {

TEST(PhysicalMemoryTest, ReadsTheKernelsFigures) {
  struct Case {
    std::string name;
    std::string text;
    std::uint64_t total, available;
  };
  // Without a MemAvailable line the other figures are added up: 100 + 20 + 300 = 420 kB.
  // SwapCached stays out although its name ends in "Cached". A figure that isn't found is 0.
  const Case cases[] = {
      {"available given",
       "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n",
       16000000ull * 1024, 8000000ull * 1024},
      {"older kernel: free, buffers and cache",
       "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nSwapCached: 9 kB\n",
       1000 * 1024, 420 * 1024},
      {"a name that only starts the same", "MemTotalX: 5 kB\nMemTotal: 7 kB", 7 * 1024, 0},
      {"nothing", "", 0, 0},
  };
  for (const Case& c : cases) {
    const PhysicalMemory memory = ParseMemoryInfo(c.text);
    EXPECT_EQ(memory.total, c.total) << c.name;
    EXPECT_EQ(memory.available, c.available) << c.name;
  }
}

TEST(PhysicalMemoryTest, ThisMachineHasMemory) {
  const PhysicalMemory memory = GetPhysicalMemory();
  EXPECT_GT(memory.total, 0u);
  EXPECT_GT(memory.available, 0u);
  EXPECT_LE(memory.available, memory.total);
}

}  // namespace
}  // namespace kve::platform
