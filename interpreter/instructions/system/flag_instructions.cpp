// The named flag arrays of the engine's flag store ($8088-$808B). The store's codes reach the
// script as 0 done, 1 no such array, 2 index outside the array, 3 a run that does not fit.
#include <cstring>
#include <string>

#include "foundation/saves/dc_flag.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/named_flags.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Gives scripts access to flag arrays by name: resizing one, setting one flag or a run of them,
// and reading a flag back. The operands are popped in reverse, with the name after the numbers,
// and the work is done by the named flag services. Setting and reading pass the store's code
// through ScriptResult, which turns any code it does not list into 1.
std::uint32_t ScriptResult(ResultCode code) {
  switch (code) {
    case kResultOk:
      return 0;
    case DCFlag::kIndexOutOfRange:
      return 2;
    case DCFlag::kBadRun:
      return 3;
    default:
      return 1;
  }
}

std::uint32_t ResizeFlags(CThread& t) {
  const std::uint32_t count = t.Pop();
  const std::string name = PopString(t);
  // This result reaches the script as it comes, without passing through ScriptResult.
  t.Push(ResizeNamedFlagArray(name, count));
  return kHandlerNext;
}

std::uint32_t SetFlag(CThread& t) {
  const std::uint32_t value = t.Pop();
  const std::uint32_t index = t.Pop();
  const std::string name = PopString(t);
  t.Push(ScriptResult(SetNamedFlag(name, index, value)));
  return kHandlerNext;
}

std::uint32_t SetFlags(CThread& t) {
  const std::uint32_t count = t.Pop();
  const std::uint32_t value = t.Pop();
  const std::uint32_t start = t.Pop();
  const std::string name = PopString(t);
  // The call wants start, value, count, not the order of the pops; all three are plain words, so
  // the compiler would not catch a swap.
  t.Push(ScriptResult(SetNamedFlagRange(name, start, value, count)));
  return kHandlerNext;
}

std::uint32_t GetFlag(CThread& t) {
  const std::uint32_t index = t.Pop();
  const std::string name = PopString(t);
  // Resolved before the lookup, so the pointer has to be valid even when the array does not exist.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t bit = 0;
  const ResultCode code = GetNamedFlag(bit, name, index);
  // The flag is stored as a whole 32-bit word; after any other code the script's word keeps its
  // old content.
  if (code == kResultOk) std::memcpy(out, &bit, 4);
  t.Push(ScriptResult(code));
  return kHandlerNext;
}

}  // namespace

void RegisterFlagInstructions(InstructionTable& group) {
  group[0x88] = ResizeFlags;
  group[0x89] = SetFlag;
  group[0x8A] = SetFlags;
  group[0x8B] = GetFlag;
}

}  // namespace kve
