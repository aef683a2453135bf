// The dispatch loop against a recorded table of what the plain table-driven loop did with every
// instruction that stays inside its thread: single instructions with many operand and stack
// variants, instructions cut short by the code area's end, undefined opcodes and short runs.
// Each line of data/dispatch_record.txt holds a case and its outcome. With the environment
// variable KVE_RECORD_DISPATCH set, the test writes the table anew from the plain loop instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/interpreter/dispatch_cases.h"
#include "tests/interpreter/reference_dispatch.h"

namespace kve {
namespace {

using testing::DispatchCase;

constexpr std::string_view kSeparator = " => ";

std::string TablePath() {
  const char* folder = std::getenv("KVE_TEST_DATA");
  return std::string(folder != nullptr ? folder : "tests/interpreter/data") +
         "/dispatch_record.txt";
}

TEST(DispatchRecordTest, TheLoopReproducesTheRecordedTable) {
  if (std::getenv("KVE_RECORD_DISPATCH") != nullptr) {
    std::ofstream out(TablePath(), std::ios::binary);
    for (const DispatchCase& c : testing::MakeDispatchCases(20, 6)) {
      out << testing::FormatDispatchCase(c) << kSeparator
          << testing::RunDispatchCase(c, testing::RunThroughTable) << '\n';
    }
    ASSERT_TRUE(out.good());
    GTEST_SKIP() << "recorded " << TablePath();
  }
  std::ifstream in(TablePath(), std::ios::binary);
  ASSERT_TRUE(in.good()) << TablePath();
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    const std::size_t separator = line.find(kSeparator);
    ASSERT_NE(separator, std::string::npos) << line;
    const auto c = testing::ParseDispatchCase(std::string_view(line).substr(0, separator));
    ASSERT_TRUE(c.has_value()) << line;
    EXPECT_EQ(testing::RunDispatchCase(*c, RunThreadInstructions),
              line.substr(separator + kSeparator.size()))
        << line.substr(0, separator);
    ++cases;
  }
  EXPECT_GT(cases, 1000);
}

// Many more cases than the table holds, each run through both loops.
TEST(DispatchRecordTest, TheLoopMatchesThePlainLoop) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    for (const DispatchCase& c : testing::MakeDispatchCases(seed * 7919, 12)) {
      ASSERT_EQ(testing::RunDispatchCase(c, RunThreadInstructions),
                testing::RunDispatchCase(c, testing::RunThroughTable))
          << testing::FormatDispatchCase(c);
    }
  }
}

}  // namespace
}  // namespace kve
