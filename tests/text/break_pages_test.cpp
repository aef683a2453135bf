// The break decision over random pages against the decisions of the plain form of the rules (one
// look-up in each character list, every character measured as a unit with what follows it),
// recorded before the lists became one table and before lone characters were judged without
// looking further. Any change in any decision, on any of the pages, changes the fingerprint.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/text/break_pages.h"

namespace kve::layout::testing {
namespace {

TEST(BreakPagesTest, EveryDecisionIsTheOneThePlainRulesMade) {
  std::mt19937 random(20261218);
  std::uint64_t pages = 0;
  for (int i = 0; i < 400; ++i) {
    const std::u16string page = RandomBreakPage(random, 40 + random() % 300);
    pages = pages * 31 + BreakFingerprint(random, page);
  }
  EXPECT_EQ(pages, 0x73D19E2916E2F942u);
}

}  // namespace
}  // namespace kve::layout::testing
