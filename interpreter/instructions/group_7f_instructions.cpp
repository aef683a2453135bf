// Group $7F: the record sort and the instructions on shared memory blocks. The second opcode byte
// selects the handler from the group's own table; the block services' result codes become small
// script results.
#include <array>
#include <initializer_list>

#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/record_sort.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_operands.h"

namespace kve {
namespace {

// Handlers pop their operands, resolve script pointers, call the sort or a block service and push
// one word. For most of them that word is a status: ScriptResult numbers the service code and lets
// through only the results that the instruction lists. Resize, write, read and insert on data
// blocks also test the handle with IsDataHandle before reaching the service. The create handlers
// store the new handle only on success.
constexpr std::uint32_t kUnmappedResult = 0xFFFFFFFF;

// The script result of a service code, or -1 when the instruction does not map it.
std::uint32_t ScriptResult(ResultCode code, std::initializer_list<std::uint32_t> allowed) {
  std::uint32_t result = kUnmappedResult;
  switch (code) {
    case 0:
      result = 0;
      break;
    case kSharedNoSuchBlock:
      result = 1;
      break;
    case kSharedBadOffset:
      result = 2;
      break;
    case kSharedSizeTooLarge:
      result = 3;
      break;
    case kSharedOutOfMemory:
      result = 4;
      break;
    default:
      return kUnmappedResult;
  }
  // A known code still has to be in the caller's list: kSharedBadOffset becomes 2 for BlockInsert
  // but -1 for BlockResize, whose list has no 2. A service that starts returning another code
  // needs its caller's list extended.
  for (std::uint32_t a : allowed) {
    if (a == result) return result;
  }
  return kUnmappedResult;
}

// Only the upper 24 bits are compared, so the low byte may be any of 256 values; whether such a
// block exists is for the service to say.
bool IsDataHandle(std::uint32_t h) { return (h & 0xFFFFFF00) == kSharedHandleBase; }

std::uint32_t Sort(CThread& t) {
  const std::uint32_t mode = t.Pop();
  const std::uint32_t offset = t.Pop();
  const std::uint32_t size = t.Pop();
  const std::uint32_t count = t.Pop();
  const std::uint32_t p = t.Pop();
  std::span<std::uint8_t> records;
  // With fewer than two records or a mode above 5 the pointer is not even resolved. SortRecords
  // still runs, on an empty span, and supplies the result.
  if (count >= 2 && mode <= 5) {
    // The size is multiplied in 64 bits so that the memory check sees the true extent: 0x10000
    // records of 0x10000 bytes would wrap to 0 in 32.
    records = {AccessScriptMemory(p, std::uint64_t{count} * size, t), std::size_t{count} * size};
  }
  t.Push(SortRecords(records, count, size, offset, mode));
  return kHandlerNext;
}

std::uint32_t BlockCreate(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint32_t pout = t.Pop();
  // Resolved before the block is created, so a bad pointer is met before there is a handle that
  // could not be delivered.
  std::uint8_t* out = AccessScriptMemory(pout, 4, t);
  std::uint32_t handle = 0;
  const ResultCode code = CreateSharedBlock(handle, size);
  if (code == 0) WriteWidth(out, 2, handle);
  t.Push(ScriptResult(code, {0, 3, 4}));
  return kHandlerNext;
}

std::uint32_t BlockDelete(CThread& t) {
  // Data and text blocks share one delete service; the kind argument tells it which sort of block
  // this instruction means.
  t.Push(ScriptResult(DeleteSharedBlock(t.Pop(), kSharedDataKind), {0, 1}));
  return kHandlerNext;
}

std::uint32_t BlockResize(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint32_t h = t.Pop();
  // A handle outside the data range gives 1, the same answer as a block that does not exist.
  t.Push(IsDataHandle(h) ? ScriptResult(ResizeSharedBlock(h, size), {0, 1, 3, 4}) : 1);
  return kHandlerNext;
}

std::uint32_t BlockSize(CThread& t) {
  std::uint32_t size = 0;
  // Pushes the size itself, not a status; every failure becomes 0xFFFFFFFF. The condition is
  // evaluated first, so size is filled before it is read.
  t.Push(GetSharedBlockSize(size, t.Pop()) == 0 ? size : 0xFFFFFFFF);
  return kHandlerNext;
}

std::uint32_t BlockWrite(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t psrc = t.Pop();
  const std::uint32_t offset = t.Pop();
  const std::uint32_t h = t.Pop();
  // The source is resolved before the handle is tested, so its n bytes must be accessible even
  // when the result will be 1.
  const std::uint8_t* source = AccessScriptMemory(psrc, n, t);
  t.Push(IsDataHandle(h) ? ScriptResult(WriteSharedBlock(h, offset, {source, n}), {0, 1, 2, 3})
                         : 1);
  return kHandlerNext;
}

std::uint32_t BlockRead(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t offset = t.Pop();
  const std::uint32_t h = t.Pop();
  // The destination was pushed first and is popped last, unlike BlockWrite, whose source pointer
  // lies just below n.
  std::uint8_t* destination = AccessScriptMemory(t.Pop(), n, t);
  t.Push(IsDataHandle(h) ? ScriptResult(ReadSharedBlock({destination, n}, h, offset), {0, 1, 2, 3})
                         : 1);
  return kHandlerNext;
}

std::uint32_t BlockInsert(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t psrc = t.Pop();
  const auto pos = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t h = t.Pop();
  const std::uint8_t* source = AccessScriptMemory(psrc, n, t);
  // The position keeps its sign on the way to the service. Unlike BlockWrite, this instruction can
  // also report 4, out of memory.
  t.Push(IsDataHandle(h) ? ScriptResult(InsertIntoSharedBlock(h, pos, {source, n}), {0, 1, 2, 3, 4})
                         : 1);
  return kHandlerNext;
}

std::uint32_t TextCreate(CThread& t) {
  const auto text = t.ReadString(t.Pop());
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  // The copy provides a terminated string that outlives the service call.
  const std::string copy(text.value_or(""));
  std::uint32_t handle = 0;
  // A string that could not be read is passed as null, not as "", so the service can tell the two
  // apart.
  const ResultCode code = CreateSharedText(handle, text ? copy.c_str() : nullptr);
  if (code == 0) WriteWidth(out, 2, handle);
  t.Push(ScriptResult(code, {0, 4}));
  return kHandlerNext;
}

std::uint32_t TextDelete(CThread& t) {
  t.Push(ScriptResult(DeleteSharedBlock(t.Pop(), kSharedTextKind), {0, 1}));
  return kHandlerNext;
}

std::uint32_t TextInsert(CThread& t) {
  const std::uint32_t pfmt = t.Pop();
  const auto pos = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t h = t.Pop();
  const std::string format(t.ReadString(pfmt).value_or(""));
  // The three operands are popped before the thread is handed on, so the service finds them gone
  // from the stack. A format that could not be read counts as empty here, whereas TextSet passes
  // null.
  t.Push(ScriptResult(InsertIntoSharedText(h, pos, format, t), {0, 1, 2, 4}));
  return kHandlerNext;
}

std::uint32_t TextSet(CThread& t) {
  const auto format = t.ReadString(t.Pop());
  const std::uint32_t h = t.Pop();
  const std::string copy(format.value_or(""));
  t.Push(ScriptResult(SetSharedText(h, format ? copy.c_str() : nullptr, t), {0, 1, 4}));
  return kHandlerNext;
}

}  // namespace

// Indexes are second opcode bytes; 0x87 and 0x01 to 0x7F are not set here.
void RegisterGroup7FInstructions(InstructionTable& table) {
  table[0x00] = Sort;
  table[0x80] = BlockCreate;
  table[0x81] = BlockDelete;
  table[0x82] = BlockResize;
  table[0x83] = BlockSize;
  table[0x84] = BlockWrite;
  table[0x85] = BlockRead;
  table[0x86] = BlockInsert;
  table[0x88] = TextCreate;
  table[0x89] = TextDelete;
  table[0x8A] = TextInsert;
  table[0x8B] = TextSet;
}

}  // namespace kve
