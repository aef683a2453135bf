// The operator codes that several instructions share: a comparison or logic operator and an
// arithmetic operator, each evaluated on two signed 32-bit operands. Their numbering is not the
// order of the comparison opcodes. Also the conditions of the conditional jumps.
#pragma once

#include <cstdint>

namespace kve {

// 0 =, 1 !=, 2 <, 3 <=, 4 >=, 5 >, 6 bitwise and, 7 bitwise or, 8 logical and, 9 logical or;
// comparisons give 1 or 0; any larger code gives 0. Inline: the dispatch loop's compare-and-branch
// instructions evaluate it on every pass.
inline std::uint32_t EvalCompareOperator(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  const auto sa = static_cast<std::int32_t>(a);
  const auto sb = static_cast<std::int32_t>(b);
  switch (code) {
    case 0:
      return sa == sb;
    case 1:
      return sa != sb;
    case 2:
      return sa < sb;
    case 3:
      return sa <= sb;
    case 4:
      return sa >= sb;
    case 5:
      return sa > sb;
    case 6:
      return a & b;
    case 7:
      return a | b;
    case 8:
      return a != 0 && b != 0;
    case 9:
      return a != 0 || b != 0;
    default:
      return 0;
  }
}

// 0 +, 1 -, 2 *, 3 /, 4 mod, 5 and, 6 or, 7 xor, 8 <<, 9 logical >>, 10 arithmetic >>; shift
// counts mod 32; any larger code gives 0x80000000.
std::uint32_t EvalArithOperator(std::uint32_t code, std::uint32_t a, std::uint32_t b);

// Whether a compare-and-branch instruction ($37, $3B) jumps: operator mode AND 15 on a and b; bit
// 7 of the mode clear jumps when the comparison fails, set when it holds.
inline bool CompareBranchTaken(std::uint32_t mode, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t code = mode & 15;
  bool holds = false;
  if (code <= 5) {
    // The six comparisons without a jump table: each is a nibble whose bits 0, 1 and 2 say
    // whether it holds for a < b, a = b and a > b.
    constexpr std::uint32_t kComparisons = 0x00463152;
    const auto sa = static_cast<std::int32_t>(a);
    const auto sb = static_cast<std::int32_t>(b);
    const std::uint32_t relation =
        static_cast<std::uint32_t>(sa >= sb) + static_cast<std::uint32_t>(sa > sb);
    holds = ((kComparisons >> (code * 4 + relation)) & 1) != 0;
  } else {
    holds = EvalCompareOperator(code, a, b) != 0;
  }
  return holds == ((mode & 0x80) != 0);
}

// The condition of the conditional jump $15 chosen by mode AND 7: 0 v != 0, 1 v = 0, 2 v > 0,
// 3 v >= 0, 4 v <= 0, 5 v < 0; 6 and 7 never hold. Its three bits say whether it holds for a
// negative, zero and positive v.
inline std::uint32_t ConditionBits(std::uint32_t mode) {
  return (0x00136425u >> ((mode & 7) * 4)) & 7;
}
// Whether a condition given by its ConditionBits holds for the signed value v.
[[gnu::always_inline]] inline bool ConditionBitsHold(std::uint32_t bits, std::int32_t v) {
  const std::uint32_t sign = static_cast<std::uint32_t>(v >= 0) + static_cast<std::uint32_t>(v > 0);
  return ((bits >> sign) & 1) != 0;
}
// The condition of $15 on the signed value v.
inline bool ConditionHolds(std::uint32_t mode, std::int32_t v) {
  return ConditionBitsHold(ConditionBits(mode), v);
}

}  // namespace kve
