// The one-byte compound instructions: common sequences of compiled script functions (several
// locals at once, array elements through a local index, stores through pointers held in locals,
// calls by displacement or through a variable) fused into single instructions.
#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/call_instructions.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_operands.h"

namespace kve {
namespace {

// Sign-extends a 16-bit operand so that unsigned arithmetic can step backwards: -8 becomes
// 0xFFFFFFF8, and adding it subtracts 8. Operands fetched with FetchUInt16 and used without this
// range from 0 to 65535.
std::uint32_t Rel(std::int16_t k) { return static_cast<std::uint32_t>(std::int32_t{k}); }

std::uint32_t StoreLocals(CThread& t) {
  // The byte holds the number of locals less one, so 0 stores one and 255 stores 256; the loop
  // bound is inclusive for that reason.
  const std::uint32_t n = t.FetchUInt8();
  for (std::uint32_t i = 0; i <= n; ++i) {
    const std::uint16_t d = t.FetchUInt16();
    // The first descriptor receives the top of the stack.
    WriteLocal(t, DescriptorDistance(d), DescriptorWidth(d), t.Pop());
  }
  return kHandlerNext;
}

std::uint32_t PushLocals(CThread& t) {
  const std::uint32_t n = t.FetchUInt8();
  // The last local listed ends on top, so a StoreLocals that is to put the values back has to list
  // them in reverse.
  for (std::uint32_t i = 0; i <= n; ++i) t.Push(ReadLocal(t, t.FetchUInt16()));
  return kHandlerNext;
}

std::uint32_t LoadLocalOffset(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  std::uint32_t width = 0;
  // One operand supplies both the constant and the access width, so it must be fetched before
  // width is used.
  const auto k = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  t.Push(LoadScript(t, local + k, width));
  return kHandlerNext;
}

std::uint32_t LoadLocalScaled(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  std::uint32_t width = 0;
  const auto k = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  // The local is the index, k the element size, and the base comes from the stack: index 5, k 12
  // and base 0x1000 load from 0x103C.
  t.Push(LoadScript(t, local * k + t.Pop(), width));
  return kHandlerNext;
}

std::uint32_t StoreLocalOffset(CThread& t) {
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  std::uint32_t width = 0;
  const auto k = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  // Here local + k is the value to store and the address comes from the stack, the reverse of
  // LoadLocalOffset.
  StoreScript(t, t.Pop(), width, local + k);
  return kHandlerNext;
}

std::uint32_t StoreLocalScaled(CThread& t) {  // p b
  const std::uint32_t local = ReadLocal(t, t.FetchUInt16());
  std::uint32_t width = 0;
  const auto k = static_cast<std::uint32_t>(t.FetchTypedValue(&width));
  // The addend lies above the address, so it must come off first.
  const std::uint32_t b = t.Pop();
  StoreScript(t, t.Pop(), width, local * k + b);
  return kHandlerNext;
}

std::uint32_t SelectToLocal(CThread& t) {
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  // Same stack layout as Select, with the condition at the bottom; the descriptor gives the local
  // and the width stored.
  WriteLocal(t, DescriptorDistance(d), DescriptorWidth(d), t.Pop() != 0 ? x : y);
  return kHandlerNext;
}

std::uint32_t StoreAtLocal(CThread& t) {
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t k = t.FetchUInt16();
  // The local holds a pointer and is read as a full word; the width in the descriptor applies to
  // the store through it.
  const std::uint32_t pointer = ReadLocalWord(t, DescriptorDistance(d)) + k;
  StoreScript(t, pointer, DescriptorWidth(d), t.Pop());
  return kHandlerNext;
}

std::uint32_t StoreImmAtLocal(CThread& t) {
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t k = t.FetchUInt16();
  const auto c = static_cast<std::uint32_t>(t.FetchVarInt());
  // The value comes from the code, so this form leaves the evaluation stack untouched.
  StoreScript(t, ReadLocalWord(t, DescriptorDistance(d)) + k, DescriptorWidth(d), c);
  return kHandlerNext;
}

void CopyScriptBytes(CThread& t, std::uint32_t pd, const std::uint8_t* source, std::uint32_t n) {
  std::uint8_t* destination = AccessScriptMemory(pd, n, t);
  // memmove allows the two ranges to overlap. It is skipped for zero bytes, so neither pointer has
  // to be usable then.
  if (n != 0) std::memmove(destination, source, n);
}

std::uint32_t CopyBytesImm(CThread& t) {
  const auto n = static_cast<std::uint32_t>(t.FetchVarInt());
  const std::uint32_t ps = t.Pop();
  const std::uint32_t pd = t.Pop();
  // The source is resolved as an argument and therefore before the destination; a bad source is
  // met first.
  CopyScriptBytes(t, pd, AccessScriptMemory(ps, n, t), n);
  return kHandlerNext;
}

std::uint32_t CopyFromLocals(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const auto n = static_cast<std::uint32_t>(t.FetchVarInt());
  // The source is the block of locals at distance a, so just the destination is taken from the
  // stack.
  CopyScriptBytes(t, t.Pop(), LocalMemory(t, a, n), n);
  return kHandlerNext;
}

std::uint32_t CallRelative(CThread& t) {
  const std::uint32_t target = t.GetInstructionStart() + Rel(t.FetchInt16());
  // Tested ahead of CallCodeOffset, so the message names a call and no call record has been made
  // yet.
  if (target == 0) ReportFatalScriptError("コール先にNULLポインタが指定されました", t);
  // Three bytes: the opcode and the 16-bit displacement.
  CallCodeOffset(t, target, t.GetInstructionStart() + 3);
  return kHandlerNext;
}

std::uint32_t CallIndirect(CThread& t) {
  const std::uint32_t a = t.FetchUInt32();
  // The top two bits are the width code and the other 30 the address of the variable: 0x80001000
  // reads with width code 2 at 0x1000. The loaded value is the target offset itself, not a
  // displacement.
  const std::uint32_t target = LoadScript(t, a & 0x3FFFFFFF, a >> 30);
  if (target == 0) ReportFatalScriptError("コール先にNULLポインタが指定されました", t);
  // Five bytes: the opcode and the 32-bit operand.
  CallCodeOffset(t, target, t.GetInstructionStart() + 5);
  return kHandlerNext;
}

std::uint32_t StoreLocalSumAt(CThread& t) {
  const std::uint32_t a = t.FetchUInt32();
  const std::uint16_t d = t.FetchUInt16();
  const auto c = static_cast<std::uint32_t>(t.FetchVarInt());
  // All 32 bits of a are the address, unlike in CallIndirect; the width comes from the descriptor.
  StoreScript(t, a, DescriptorWidth(d), ReadLocalWord(t, DescriptorDistance(d)) + c);
  return kHandlerNext;
}

std::uint32_t StoreLocalSumLocal(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint16_t d = t.FetchUInt16();
  const auto c = static_cast<std::uint32_t>(t.FetchVarInt());
  // Differs from StoreLocalSumAt in that a is the distance of a local, not an address.
  WriteLocal(t, a, DescriptorWidth(d), ReadLocalWord(t, DescriptorDistance(d)) + c);
  return kHandlerNext;
}

std::uint32_t StoreLocalSumIndirect(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint32_t k = t.FetchUInt16();
  const std::uint16_t d = t.FetchUInt16();
  const auto c = static_cast<std::uint32_t>(t.FetchVarInt());
  const std::uint32_t value = ReadLocalWord(t, DescriptorDistance(d)) + c;
  // The descriptor serves twice: its distance names the source local, its width the size written
  // through the pointer in local a.
  StoreScript(t, ReadLocalWord(t, a) + k, DescriptorWidth(d), value);
  return kHandlerNext;
}

std::uint32_t StoreLocalScaledLocal(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint32_t c = t.FetchUInt32();
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // With 3 in the local, s = -4 and c = 100 the result is 88. The source is read as a full word
  // whatever width the descriptor gives for the store.
  WriteLocal(t, a, DescriptorWidth(d), ReadLocalWord(t, DescriptorDistance(d)) * s + c);
  return kHandlerNext;
}

std::uint32_t StoreLocalScaledSum(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint32_t b = t.FetchUInt16();
  const std::uint32_t k = Rel(t.FetchInt16());
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // Index times size plus a signed offset plus a base held in another local: 2 * 16 + 4 + 0x200
  // gives 0x224.
  const std::uint32_t value = ReadLocalWord(t, DescriptorDistance(d)) * s + k + ReadLocalWord(t, b);
  WriteLocal(t, a, DescriptorWidth(d), value);
  return kHandlerNext;
}

std::uint32_t PushLocalElement(CThread& t) {
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t k = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  const std::uint32_t value =
      LoadScript(t, ReadLocalWord(t, DescriptorDistance(d)) + k, DescriptorWidth(d));
  // The loaded value acts as an index: it is scaled by s and added to the base popped from the
  // stack.
  t.Push(value * s + t.Pop());
  return kHandlerNext;
}

std::uint32_t PushLocalScaledImm(CThread& t) {
  const std::uint32_t c = t.FetchUInt32();
  const std::uint32_t a = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // Pushes the sum itself, for instance the address of an element in an array at the fixed address
  // c; no script memory is loaded through it.
  t.Push(ReadLocalWord(t, a) * s + c);
  return kHandlerNext;
}

std::uint32_t PushLocalSum(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint32_t k = Rel(t.FetchInt16());
  const std::uint32_t b = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // Local b is scaled, while local a and the signed k are added as they are.
  t.Push(ReadLocalWord(t, b) * s + ReadLocalWord(t, a) + k);
  return kHandlerNext;
}

std::uint32_t PushStaticElement(CThread& t) {
  const std::uint32_t base = t.FetchUInt32();
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // Base 0x2000, s 4 and 3 in the local load from 0x200C. The width belongs to the element, as the
  // index is read as a full word.
  t.Push(LoadScript(t, ReadLocalWord(t, DescriptorDistance(d)) * s + base, DescriptorWidth(d)));
  return kHandlerNext;
}

std::uint32_t PushLocalArrayElement(CThread& t) {
  const std::uint32_t a = t.FetchUInt16();
  const std::uint16_t d = t.FetchUInt16();
  const std::uint32_t s = Rel(t.FetchInt16());
  // The array itself lies among the locals, so its address is needed and not its contents;
  // ReadLocalWord in place of LocalPointer would use the first element as a base.
  const std::uint32_t pointer = ReadLocalWord(t, DescriptorDistance(d)) * s + LocalPointer(t, a);
  t.Push(LoadScript(t, pointer, DescriptorWidth(d)));
  return kHandlerNext;
}

}  // namespace

// Slots 0xEB, 0xF3 and 0xF6 are not set here. The operand layout a handler fetches is its
// encoding, so reordering fetches would misread compiled scripts.
void RegisterCompoundInstructions(InstructionTable& table) {
  table[0xE2] = StoreLocals;
  table[0xE3] = PushLocals;
  table[0xE4] = LoadLocalOffset;
  table[0xE5] = LoadLocalScaled;
  table[0xE6] = StoreLocalOffset;
  table[0xE7] = StoreLocalScaled;
  table[0xE8] = SelectToLocal;
  table[0xE9] = StoreAtLocal;
  table[0xEA] = StoreImmAtLocal;
  table[0xEC] = CopyBytesImm;
  table[0xED] = CopyFromLocals;
  table[0xEE] = CallRelative;
  table[0xEF] = CallIndirect;
  table[0xF0] = StoreLocalSumAt;
  table[0xF1] = StoreLocalSumLocal;
  table[0xF2] = StoreLocalSumIndirect;
  table[0xF4] = StoreLocalScaledLocal;
  table[0xF5] = StoreLocalScaledSum;
  table[0xF7] = PushLocalElement;
  table[0xF8] = PushLocalScaledImm;
  table[0xF9] = PushLocalSum;
  table[0xFA] = PushStaticElement;
  table[0xFB] = PushLocalArrayElement;
}

}  // namespace kve
