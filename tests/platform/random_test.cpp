/*
 * Checks a seeded sequence that must reproduce fixed numbers exactly, and a secure fill whose
 * result can only be judged by its success and by two fills differing.
 */
#include "platform/system/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kve::platform {
namespace {

// The numbers the C runtime's rand gives without srand (seed 1) and after srand(12345).
TEST(RandomSequence, MatchesTheRuntimeSequenceForKnownSeeds) {
  struct Case {
    std::uint32_t seed;
    std::vector<int> first;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {12345, {7584, 19164, 25795, 22125, 5828}},
      {0, {38, 7719, 21238, 2437, 8855}},
  };
  for (const Case& c : cases) {
    RandomSequence random(c.seed);
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(random.Next(), c.first[i]) << "seed " << c.seed << " value " << i;
    }
  }
}

TEST(RandomSequence, DefaultsToSeedOneAndReseedingRestarts) {
  RandomSequence random;
  EXPECT_EQ(random.Next(), 41);
  // Next has already moved the sequence on, so only a real restart gives 41 again instead of
  // 18467.
  random.Seed(1);
  EXPECT_EQ(random.Next(), 41);
  EXPECT_EQ(random.Next(), 18467);
}

TEST(SecureRandom, FillsLargeAndEmptyBuffers) {
  std::vector<unsigned char> a(4096), b(4096);
  ASSERT_TRUE(FillSecureRandom(a.data(), a.size()));
  ASSERT_TRUE(FillSecureRandom(b.data(), b.size()));
  // Two independent fills of 4096 bytes match with negligible probability, so equality means the
  // buffers were not filled.
  EXPECT_NE(a, b);
  EXPECT_TRUE(FillSecureRandom(nullptr, 0));
}

}  // namespace
}  // namespace kve::platform
