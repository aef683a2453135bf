/*
 * Evaluates an arithmetic operator chosen by number; sums, differences and products wrap modulo
 * 2^32.
 */
#include "interpreter/vm/operator_evaluation.h"

#include "interpreter/vm/instruction_operands.h"

namespace kve {

std::uint32_t EvalArithOperator(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  switch (code) {
    case 0:
      return a + b;
    case 1:
      return a - b;
    case 2:
      return a * b;
    case 3:
      return DivideSigned32(a, b);
    case 4:
      return RemainderSigned32(a, b);
    case 5:
      return a & b;
    case 6:
      return a | b;
    case 7:
      return a ^ b;
    case 8:
      // C++ leaves shifts by 32 or more undefined, so the count is masked: 33 shifts by 1.
      return a << (b & 31);
    case 9:
      return a >> (b & 31);
    case 10:
      return ShiftArithmetic(a, b);
    default:
      return kDivisionByZero32;
  }
}

}  // namespace kve
