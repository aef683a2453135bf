// Immediates, addresses, loads and stores, the stack pointer and jumps.
#include <vector>

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_operands.h"
#include "interpreter/vm/operator_evaluation.h"

namespace kve {
namespace {

// Each handler takes its operands from the code through the Fetch calls and from the stack through
// Pop, then pushes a value, writes script memory or moves a thread pointer. Fetches must follow
// the order of the encoding, since each one moves the instruction pointer on, and pops run in
// reverse of the script's pushes. The handlers return kHandlerNext even after a jump, because the
// new position is already stored in the thread. RegisterDataMovementInstructions ties them to
// their opcodes.
std::uint32_t PushI8(CThread& t) {
  // Widening through int32_t keeps the sign: the byte 0xFF is pushed as 0xFFFFFFFF, not as 0xFF.
  t.Push(static_cast<std::uint32_t>(static_cast<std::int32_t>(t.FetchInt8())));
  return kHandlerNext;
}
std::uint32_t PushI16(CThread& t) {
  t.Push(static_cast<std::uint32_t>(static_cast<std::int32_t>(t.FetchInt16())));
  return kHandlerNext;
}
std::uint32_t PushI32(CThread& t) {
  t.Push(t.FetchUInt32());
  return kHandlerNext;
}

// A form byte below 0x80 is a count less one, so 0 pushes one value and 0x7F pushes 128; the last
// one read ends on top.
std::uint32_t PushList(CThread& t) {
  const std::uint8_t form = t.FetchUInt8();
  if (form < 0x80) {
    for (std::uint32_t i = 0; i <= form; ++i) t.Push(static_cast<std::uint32_t>(t.FetchVarInt()));
    return kHandlerNext;
  }
  // From 0x80 on, only 0x80 to 0x83 pass this test. A form such as 0x84 pushes nothing and reads
  // nothing beyond the form byte.
  if ((form & 0x7C) != 0) return kHandlerNext;
  switch (form & 3) {
    case 0:
      return PushI8(t);
    case 1:
      return PushI16(t);
    case 2:
      return PushI32(t);
    default:
      // The full 64-bit operand is consumed, but only its low 32 bits fit a stack slot.
      t.Push(static_cast<std::uint32_t>(t.FetchInt64()));
      return kHandlerNext;
  }
}

std::uint32_t PushStackPointer(CThread& t) {
  t.Push(LocalPointer(t, t.FetchUInt16()));
  return kHandlerNext;
}
std::uint32_t PushCodePointer(CThread& t) {
  const auto k = static_cast<std::uint32_t>(static_cast<std::int32_t>(t.FetchInt16()));
  // The distance counts from the start of this instruction, not from the end of its operand. The
  // mask keeps a negative sum from spilling into the tag bits: start 0x100 with k = -0x10 gives
  // 0x100000F0.
  t.Push(0x10000000 | ((t.GetInstructionStart() + k) & 0x0FFFFFFF));
  return kHandlerNext;
}

std::uint32_t Load(CThread& t) {
  const std::uint32_t width = t.FetchUInt8();
  t.Push(LoadScript(t, t.Pop(), width));
  return kHandlerNext;
}
std::uint32_t Store(CThread& t) {  // p v
  const std::uint32_t width = t.FetchUInt8();
  const std::uint32_t value = t.Pop();
  StoreScript(t, t.Pop(), width, value, true);
  return kHandlerNext;
}
// The pointer needs a statement of its own: it lies on top here, and two pops inside one argument
// list would have no fixed order.
std::uint32_t StoreValueFirst(CThread& t) {  // v p
  const std::uint32_t width = t.FetchUInt8();
  const std::uint32_t pointer = t.Pop();
  StoreScript(t, pointer, width, t.Pop(), true);
  return kHandlerNext;
}

std::uint32_t CopyCodeBytes(CThread& t) {
  const std::uint32_t n = t.FetchUInt8();
  const std::uint32_t pointer = t.Pop();
  std::uint8_t* destination = AccessScriptMemory(pointer, n, t);
  // The bytes go straight from the code into script memory, which is why the destination is
  // resolved for n bytes first. If the fetch fails, the message shows the instruction pointer plus
  // n.
  if (!t.FetchBytes(destination, n)) {
    ReportFatalScriptErrorF(t, "IPにコード領域のサイズを超える値 [ $%X ] が設定されました",
                            t.GetInstructionPointer() + n);
  }
  return kHandlerNext;
}

std::uint32_t StoreMany(CThread& t) {
  const std::uint32_t width = t.FetchUInt8();
  const std::uint32_t n = t.FetchUInt8();
  // n comes from one byte, so it is at most 255 and the array cannot overflow.
  std::uint32_t values[256];
  // Filling from the back restores push order: after p, a, b, c with n = 3, c lands in values[2]
  // and a in values[0], which goes to the lowest address. The pointer lies below them all.
  for (std::uint32_t i = n; i > 0; --i) values[i - 1] = t.Pop();
  const std::uint32_t pointer = t.Pop();
  const std::uint32_t step = WidthBytes(width);
  std::uint8_t* p = AccessScriptMemory(pointer, std::uint64_t{step} * n, t);
  // The loop below writes through the raw pointer and bypasses StoreScript, so the watch has to be
  // told here, once for the whole span.
  if (n != 0 && IsMemoryWatchMode()) CheckWatchedWrite(pointer, step * n, t);
  for (std::uint32_t i = 0; i < n; ++i) WriteWidth(p + i * step, width, values[i]);
  return kHandlerNext;
}

// The typed immediate supplies both the value and the width of the store; only the pointer comes
// from the stack.
std::uint32_t StoreTyped(CThread& t) {
  std::uint32_t width = 0;
  const auto value = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  StoreScript(t, t.Pop(), width, value);
  return kHandlerNext;
}
std::uint32_t StoreLocalTyped(CThread& t) {
  const std::uint32_t distance = t.FetchUInt16();
  std::uint32_t width = 0;
  const auto value = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  WriteLocal(t, distance, width, value);
  return kHandlerNext;
}
std::uint32_t StoreLocal(CThread& t) {
  const std::uint16_t d = t.FetchUInt16();
  // One 16-bit descriptor packs distance and width. The pop is an argument, so the value has left
  // the stack before WriteLocal runs.
  WriteLocal(t, DescriptorDistance(d), DescriptorWidth(d), t.Pop());
  return kHandlerNext;
}

std::uint32_t PushSp(CThread& t) {
  // The value pushed is SP as it was before this push.
  t.Push(t.GetStackPointer());
  return kHandlerNext;
}
std::uint32_t SetSp(CThread& t) {
  const std::uint32_t sp = t.Pop();
  // A value equal to the limit is accepted; only one beyond it is reported.
  if (sp > t.GetStackLimit()) {
    ReportFatalScriptErrorF(t, "SPにスタック領域のサイズを超える値 [ $%X ] が設定されました", sp);
  }
  t.SetStackPointer(sp);
  return kHandlerNext;
}
// Unchecked by design: every later access through SP is bounded on its own.
std::uint32_t AddSp(CThread& t) {
  // The sum wraps modulo 2^32, so a negative amount lowers SP: 0x100 plus 0xFFFFFFF8 gives 0xF8.
  t.SetStackPointer(t.GetStackPointer() + static_cast<std::uint32_t>(t.FetchVarInt()));
  return kHandlerNext;
}

std::uint32_t Jump(CThread& t) {
  const auto k = static_cast<std::uint32_t>(static_cast<std::int32_t>(t.FetchInt16()));
  // Fetching k has already moved the instruction pointer, so the base is the saved start; k = 0
  // would run this same instruction again.
  t.SetInstructionPointer(t.GetInstructionStart() + k);
  return kHandlerNext;
}
std::uint32_t JumpStack(CThread& t) {
  JumpToCodeOffset(t, t.Pop(), true);
  return kHandlerNext;
}

// Bit 3 of the mode chooses where the target comes from: a signed distance in the code, or a code
// offset on the stack above the tested value.
std::uint32_t BranchIf(CThread& t) {
  const std::uint32_t mode = t.FetchUInt8();
  std::uint32_t target;
  if ((mode & 8) != 0) {
    target = t.GetInstructionStart() + static_cast<std::uint32_t>(std::int32_t{t.FetchInt16()});
  } else {
    target = t.Pop();
  }
  const auto v = static_cast<std::int32_t>(t.Pop());
  // By now the target has been fetched or popped whether or not the branch is taken, so falling
  // through leaves no operand behind.
  if (ConditionHolds(mode, v)) JumpToCodeOffset(t, target, false);
  return kHandlerNext;
}

std::uint32_t LoadAddress(CThread& t) {
  const std::uint32_t a = t.FetchUInt32();
  // The top two bits are the width code and the other 30 the address: 0x80001000 loads with width
  // code 2, a 32-bit word, from 0x1000.
  t.Push(LoadScript(t, a & 0x3FFFFFFF, a >> 30));
  return kHandlerNext;
}

std::uint32_t PushLocal(CThread& t) {
  t.Push(ReadLocal(t, t.FetchUInt16()));
  return kHandlerNext;
}
std::uint32_t PushLocalAdd(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  t.Push(local + static_cast<std::uint32_t>(t.FetchVarInt()));
  return kHandlerNext;
}
std::uint32_t PushLocalMulAdd(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  const auto k = static_cast<std::uint32_t>(t.FetchVarInt());
  // This suits indexing: a local of 3, k = 4 and a popped base of 0x100 give 0x10C.
  t.Push(local * k + t.Pop());
  return kHandlerNext;
}
std::uint32_t PushLocalShift(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  t.Push(ShiftSigned(local, t.FetchInt8()));
  return kHandlerNext;
}
std::uint32_t PushLocalMul(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  t.Push(local * t.Pop());
  return kHandlerNext;
}
std::uint32_t PushDivByLocal(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  // The popped value is the dividend and the local the divisor; a zero local is left to
  // DivideSigned32.
  t.Push(DivideSigned32(t.Pop(), local));
  return kHandlerNext;
}
std::uint32_t LoadAtOffset(CThread& t) {
  std::uint32_t width = 0;
  const auto k = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  // The immediate is used twice, its value as the offset and its encoded width as the width of the
  // load. The sum wraps, so a negative offset reaches below the pointer.
  t.Push(LoadScript(t, t.Pop() + k, width));
  return kHandlerNext;
}

}  // namespace

// Only the slots named here are written; 0x06, 0x07, 0x16 and 0x17 keep what the table held.
void RegisterDataMovementInstructions(InstructionTable& table) {
  table[0x00] = PushI8;
  table[0x01] = PushI16;
  table[0x02] = PushI32;
  table[0x03] = PushList;
  table[0x04] = PushStackPointer;
  table[0x05] = PushCodePointer;
  table[0x08] = Load;
  table[0x09] = Store;
  table[0x0A] = StoreValueFirst;
  table[0x0B] = CopyCodeBytes;
  table[0x0C] = StoreMany;
  table[0x0D] = StoreTyped;
  table[0x0E] = StoreLocalTyped;
  table[0x0F] = StoreLocal;
  table[0x10] = PushSp;
  table[0x11] = SetSp;
  table[0x12] = AddSp;
  table[0x13] = Jump;
  table[0x14] = JumpStack;
  table[0x15] = BranchIf;
  table[0x18] = LoadAddress;
  table[0x19] = PushLocal;
  table[0x1A] = PushLocalAdd;
  table[0x1B] = PushLocalMulAdd;
  table[0x1C] = PushLocalShift;
  table[0x1D] = PushLocalMul;
  table[0x1E] = PushDivByLocal;
  table[0x1F] = LoadAtOffset;
}

}  // namespace kve
