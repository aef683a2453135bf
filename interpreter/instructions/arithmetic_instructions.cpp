// Integer arithmetic, comparison and logic on the evaluation stack, the operator-coded forms and
// the conditional jumps that compare.
#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/vm/instruction_operands.h"
#include "interpreter/vm/operator_evaluation.h"

namespace kve {
namespace {

// Op is a template argument, so each operator yields a plain function that fits the opcode table.
// The right operand is on top: pushing 7 and then 3 for Sub calls Op(7, 3) and leaves 4.
template <std::uint32_t (*Op)(std::uint32_t, std::uint32_t)>
std::uint32_t Binary(CThread& t) {
  const std::uint32_t b = t.Pop();
  const std::uint32_t a = t.Pop();
  t.Push(Op(a, b));
  return kHandlerNext;
}

// Unsigned arithmetic wraps modulo 2^32 with defined behaviour and gives the same bits as signed
// two's complement: 0xFFFFFFFF + 2 is 1.
std::uint32_t Add(std::uint32_t a, std::uint32_t b) { return a + b; }
std::uint32_t Sub(std::uint32_t a, std::uint32_t b) { return a - b; }
std::uint32_t Mul(std::uint32_t a, std::uint32_t b) { return a * b; }
std::uint32_t And(std::uint32_t a, std::uint32_t b) { return a & b; }
std::uint32_t Or(std::uint32_t a, std::uint32_t b) { return a | b; }
std::uint32_t Xor(std::uint32_t a, std::uint32_t b) { return a ^ b; }
// The mask keeps the count within 0 to 31, since a shift by 32 or more is undefined in C++. A
// count of 32 therefore shifts by 0, and 33 by 1.
std::uint32_t Shl(std::uint32_t a, std::uint32_t b) { return a << (b & 31); }
// Fills with zeros: 0x80000000 shifted by 31 gives 1. The sign-keeping shift has its own opcode,
// 0x2B.
std::uint32_t Shr(std::uint32_t a, std::uint32_t b) { return a >> (b & 31); }
// Stack words carry no sign of their own; the ordering operators use this to read them as signed,
// so 0xFFFFFFFF is -1 and less than 1.
std::int32_t S(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t Eq(std::uint32_t a, std::uint32_t b) { return a == b; }
std::uint32_t Ne(std::uint32_t a, std::uint32_t b) { return a != b; }
std::uint32_t Le(std::uint32_t a, std::uint32_t b) { return S(a) <= S(b); }
std::uint32_t Ge(std::uint32_t a, std::uint32_t b) { return S(a) >= S(b); }
std::uint32_t Lt(std::uint32_t a, std::uint32_t b) { return S(a) < S(b); }
std::uint32_t Gt(std::uint32_t a, std::uint32_t b) { return S(a) > S(b); }
// Both operands are already off the stack, so there is no short circuit. The result is 0 or 1: 2
// and 4 give 1 here but 0 with And.
std::uint32_t LogicalAnd(std::uint32_t a, std::uint32_t b) { return a != 0 && b != 0; }
std::uint32_t LogicalOr(std::uint32_t a, std::uint32_t b) { return a != 0 || b != 0; }

std::uint32_t Not(CThread& t) {
  // Not a truth inversion: 1 becomes 0xFFFFFFFE, which still counts as true. LogicalNot maps it to
  // 0.
  t.Push(~t.Pop());
  return kHandlerNext;
}
std::uint32_t LogicalNot(CThread& t) {
  t.Push(t.Pop() == 0);
  return kHandlerNext;
}

std::uint32_t AddImm(CThread& t) {
  // A constant of -1 becomes 0xFFFFFFFF, and adding it wraps, so 5 turns into 4.
  const auto k = static_cast<std::uint32_t>(t.FetchVarInt());
  t.Push(t.Pop() + k);
  return kHandlerNext;
}
std::uint32_t MulImm(CThread& t) {
  const auto k = static_cast<std::uint32_t>(t.FetchVarInt());
  t.Push(t.Pop() * k);
  return kHandlerNext;
}
std::uint32_t MulAddImm(CThread& t) {  // c b -> c + b * k
  const auto k = static_cast<std::uint32_t>(t.FetchVarInt());
  const std::uint32_t b = t.Pop();
  // Suits element addresses: base 100, index 3 and k 8 give 124.
  t.Push(t.Pop() + b * k);
  return kHandlerNext;
}
std::uint32_t DivImm(CThread& t) {
  const auto k = static_cast<std::uint32_t>(t.FetchVarInt());
  // Uses the same division as opcode 0x23, so a zero constant is treated like a zero divisor from
  // the stack.
  t.Push(DivideSigned32(t.Pop(), k));
  return kHandlerNext;
}

std::uint32_t CompareImm(CThread& t) {
  const std::uint32_t op = t.FetchUInt8();
  const auto b = static_cast<std::uint32_t>(t.FetchVarInt());
  t.Push(EvalCompareOperator(op, t.Pop(), b));
  return kHandlerNext;
}

void BranchOnCompare(CThread& t, std::uint32_t mode, std::int16_t k, std::uint32_t a,
                     std::uint32_t b) {
  if (CompareBranchTaken(mode, a, b)) {
    // The displacement counts from the start of the instruction, not from its end: -6 at 0x100
    // leads to 0xFA. Offset 0 is an allowed target here, hence the false.
    JumpToCodeOffset(t, t.GetInstructionStart() + static_cast<std::uint32_t>(std::int32_t{k}),
                     false);
  }
}
std::uint32_t BranchCompareImm(CThread& t) {
  const std::uint32_t mode = t.FetchUInt8();
  const std::int16_t k = t.FetchInt16();
  // The constant is fetched even if the branch is not taken, because fetching is what moves the
  // instruction pointer past it.
  const auto b = static_cast<std::uint32_t>(t.FetchVarInt());
  BranchOnCompare(t, mode, k, t.Pop(), b);
  return kHandlerNext;
}
std::uint32_t BranchCompare(CThread& t) {
  const std::uint32_t mode = t.FetchUInt8();
  const std::int16_t k = t.FetchInt16();
  // Popped in a statement of its own: two pops among the arguments of one call would have no fixed
  // order.
  const std::uint32_t b = t.Pop();
  BranchOnCompare(t, mode, k, t.Pop(), b);
  return kHandlerNext;
}

std::uint32_t ShiftImm(CThread& t) {
  const std::int8_t s = t.FetchInt8();
  t.Push(ShiftSigned(t.Pop(), s));
  return kHandlerNext;
}

// Mode: width code in bits 6-7, bit 5 selects the comparison operators, bits 0-4 the operator.
void StoreOperatorResult(CThread& t, std::uint32_t mode, std::uint32_t a, std::uint32_t b) {
  // Mode 0xA3, for instance, means width code 2, the comparison set and operator 3 of that set.
  const std::uint32_t r = (mode & 0x20) != 0 ? EvalCompareOperator(mode & 31, a, b)
                                             : EvalArithOperator(mode & 31, a, b);
  // The destination pointer is popped last, so the script must push it before the operands.
  StoreScript(t, t.Pop(), mode >> 6, r);
}
std::uint32_t StoreOperator(CThread& t) {  // p a b
  const std::uint32_t mode = t.FetchUInt8();
  const std::uint32_t b = t.Pop();
  const std::uint32_t a = t.Pop();
  StoreOperatorResult(t, mode, a, b);
  return kHandlerNext;
}
std::uint32_t StoreOperatorImm(CThread& t) {  // p a
  const std::uint32_t mode = t.FetchUInt8();
  const auto b = static_cast<std::uint32_t>(t.FetchVarInt());
  const std::uint32_t a = t.Pop();
  StoreOperatorResult(t, mode, a, b);
  return kHandlerNext;
}

std::uint32_t Select(CThread& t) {
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  // The condition lies beneath both values, which have been computed by then whichever one is
  // kept.
  t.Push(t.Pop() != 0 ? x : y);
  return kHandlerNext;
}

std::uint32_t MulDiv(CThread& t) {
  // The divisor is on top. Widening before the multiplication keeps the whole product: 100000 *
  // 100000 / 50000 gives 200000 although the product does not fit 32 bits. The quotient truncates
  // toward zero and its low 32 bits are pushed.
  const auto c = static_cast<std::int64_t>(S(t.Pop()));
  const auto b = static_cast<std::int64_t>(S(t.Pop()));
  const auto a = static_cast<std::int64_t>(S(t.Pop()));
  // The product of two 32-bit values cannot be the most negative 64-bit value, so only the zero
  // divisor needs a fixed answer.
  t.Push(c == 0 ? kDivisionByZero32 : static_cast<std::uint32_t>((a * b) / c));
  return kHandlerNext;
}

}  // namespace

// DivideSigned32, RemainderSigned32 and ShiftArithmetic take two words like the local operators,
// so they go through Binary directly. Slots 0x3D and 0x41 are left as they were.
void RegisterArithmeticInstructions(InstructionTable& table) {
  table[0x20] = Binary<Add>;
  table[0x21] = Binary<Sub>;
  table[0x22] = Binary<Mul>;
  table[0x23] = Binary<DivideSigned32>;
  table[0x24] = Binary<RemainderSigned32>;
  table[0x25] = Binary<And>;
  table[0x26] = Binary<Or>;
  table[0x27] = Binary<Xor>;
  table[0x28] = Not;
  table[0x29] = Binary<Shl>;
  table[0x2A] = Binary<Shr>;
  table[0x2B] = Binary<ShiftArithmetic>;
  table[0x2C] = AddImm;
  table[0x2D] = MulImm;
  table[0x2E] = MulAddImm;
  table[0x2F] = DivImm;
  table[0x30] = Binary<Eq>;
  table[0x31] = Binary<Ne>;
  table[0x32] = Binary<Le>;
  table[0x33] = Binary<Ge>;
  table[0x34] = Binary<Lt>;
  table[0x35] = Binary<Gt>;
  table[0x36] = CompareImm;
  table[0x37] = BranchCompareImm;
  table[0x38] = Binary<LogicalAnd>;
  table[0x39] = Binary<LogicalOr>;
  table[0x3A] = LogicalNot;
  table[0x3B] = BranchCompare;
  table[0x3C] = ShiftImm;
  table[0x3E] = StoreOperator;
  table[0x3F] = StoreOperatorImm;
  table[0x40] = Select;
  table[0x42] = MulDiv;
}

}  // namespace kve
