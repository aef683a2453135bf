#include "instructions/sound/kxef_index_instruction.h"

#include <cstring>

#include "instructions/display/display_arguments.h"
#include "media/services/kxef_index.h"

namespace kve {
namespace {

// Arguments: pairs (ptr out), count (ptr out), archive (ptr text), file (ptr text), base. The
// pairs go only into the memory behind their pointer (too little of it answers 0x80000003), the
// count into 4 bytes; nothing is written on a failure.
std::uint32_t LoadKxefIndexRow(CThread& t) {
  const std::uint32_t base = t.Pop();
  const auto [pairs, count_out, archive, file] = PopArguments<Area, Record<4>, Text, Text>(t);
  std::uint32_t count = 0;
  const std::uint32_t code = LoadKxefIndex(pairs, &count, archive, file, base);
  if (code == kKxefOk) std::memcpy(count_out, &count, 4);
  t.Push(code);
  return kHandlerNext;
}

}  // namespace

SoundInstruction KxefIndexInstruction() { return {0xF0, "LOAD_KXEF_INDEX", LoadKxefIndexRow}; }

void RegisterKxefIndexInstruction(InstructionTable& group_c0) { group_c0[0xF0] = LoadKxefIndexRow; }

}  // namespace kve
