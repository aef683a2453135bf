// The operator codes that several instructions share: a comparison or logic operator and an
// arithmetic operator, each evaluated on two signed 32-bit operands. Their numbering is not the
// order of the comparison opcodes.
#pragma once

#include <cstdint>

namespace kve {

// 0 =, 1 !=, 2 <, 3 <=, 4 >=, 5 >, 6 bitwise and, 7 bitwise or, 8 logical and, 9 logical or;
// comparisons give 1 or 0; any larger code gives 0.
std::uint32_t EvalCompareOperator(std::uint32_t code, std::uint32_t a, std::uint32_t b);
// 0 +, 1 -, 2 *, 3 /, 4 mod, 5 and, 6 or, 7 xor, 8 <<, 9 logical >>, 10 arithmetic >>; shift
// counts mod 32; any larger code gives 0x80000000.
std::uint32_t EvalArithOperator(std::uint32_t code, std::uint32_t a, std::uint32_t b);

}  // namespace kve
