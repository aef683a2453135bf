// The rain's batch divisions: each vector build this machine runs gives the quotients of the /
// operator, at the edge of its double-precision range, where a rounded quotient would reach the
// next whole number, for every sign, and beyond the range, where the integers divide.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "display/objects/rain/quotients.h"
#include "platform/system/random.h"

namespace kve {
namespace {

TEST(RainQuotientsTest, EveryBuildDividesAsTheOperator) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 50;
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> numerators, denominators;
  auto add = [&](std::int64_t n, std::int64_t d) {
    for (const std::int64_t sign_n : {1, -1}) {
      for (const std::int64_t sign_d : {1, -1}) {
        const std::int64_t numerator = n == kLeast ? n : sign_n * n;
        const std::int64_t denominator = d == kLeast ? d : sign_d * d;
        if (numerator == kLeast && denominator == -1) continue;  // beyond 64 bits
        numerators.push_back(numerator);
        denominators.push_back(denominator);
      }
    }
  };
  add(0, 7);
  add(7, 7);
  add(6, 7);
  add(kLimit, 1);
  add(kLimit, kLimit);
  add(kLimit - 1, kLimit);
  add(kLimit, 3);
  // Just below a whole quotient with the largest exact operands: the nearest double of the
  // quotient is not far from the next whole number.
  add(kLimit - 1, (std::int64_t{1} << 25) + 1);
  add(3 * ((kLimit - 1) / 3) - 1, 3);
  add(kLimit + 1, 3);  // beyond the range: integer division
  // Near 2^54 the nearest double of each of these quotients is the next whole number.
  add(18014398509481976, 3);
  add(18014398442373114, (std::int64_t{1} << 26) + 1);
  add(kMost, 2);
  add(kMost, kMost - 1);
  add(kLeast, 3);
  add(kLeast, kLeast);
  platform::RandomSequence random(5);
  auto bits = [&] { return static_cast<std::uint64_t>(random.Next()); };
  // Any size from 64 bits down to 24.
  auto wide = [&] {
    return static_cast<std::int64_t>(bits() << 49 ^ bits() << 34 ^ bits() << 19 ^ bits()) >>
           (bits() % 40);
  };
  for (int i = 0; i < 500; ++i) {
    std::int64_t d = wide();
    if (d == 0) d = 1;
    add(wide(), d);
  }
  std::vector<std::int64_t> expected(numerators.size());
  for (std::size_t i = 0; i < numerators.size(); ++i) expected[i] = numerators[i] / denominators[i];
  for (const ComposeKernelKind kind : {ComposeKernelKind::kAvx2, ComposeKernelKind::kAvx512}) {
    if (kind > BestComposeKernelKind()) continue;
    SCOPED_TRACE(kind == ComposeKernelKind::kAvx2 ? "AVX2" : "AVX-512");
    // Every count, so that each lane and the scalar tail take every case.
    for (std::size_t skip = 0; skip < 9; ++skip) {
      std::vector<std::int64_t> quotients(numerators.size() - skip, -99);
      FindDivideEach(kind)(numerators.data() + skip, denominators.data() + skip, quotients.data(),
                           quotients.size());
      for (std::size_t i = 0; i < quotients.size(); ++i) {
        ASSERT_EQ(quotients[i], expected[i + skip])
            << numerators[i + skip] << " / " << denominators[i + skip];
      }
    }
  }
}

}  // namespace
}  // namespace kve
