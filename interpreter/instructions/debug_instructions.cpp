// The debug group $E0 as far as the interpreter serves it: the display-object list and
// inspector and the icon-set description ($E000, $E020, $E03F, through the display subsystems'
// views), the opcode counters ($E090-$E093) and the allocation tracker ($E0C0, $E0C2). The
// lists shown in the list dialog ($E040, $E080) are the shell's.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpreter/instructions/debug_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/allocation_tracker.h"
#include "interpreter/services/debug_views.h"
#include "interpreter/services/opcode_counters.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

std::uint32_t DisplayObjectList(CThread&) {
  GetDebugViews().ShowDisplayObjectList();
  return kHandlerNext;
}

std::uint32_t InspectObject(CThread& t) {
  const std::string title = PopString(t);
  const std::uint32_t handle = t.Pop();
  const std::uint32_t window = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::uint32_t tab = 0;
  const std::int32_t result = GetDebugViews().InspectDisplayObject(tab, window, handle, title);
  PushResultWithWord(t, static_cast<std::uint32_t>(result), pout, tab);
  return kHandlerNext;
}

std::uint32_t DescribeIconSet(CThread& t) {
  const std::span<const std::uint8_t> definition = TranslatePointer(t.Pop(), t);
  const std::uint32_t pout = t.Pop();
  std::string text;
  const std::int32_t count = GetDebugViews().DescribeIconGroups(text, definition, t);
  if (count >= 0) WriteTextWithinExtent(t, pout, text);
  t.Push(static_cast<std::uint32_t>(count));
  return kHandlerNext;
}

std::uint32_t ClearCounters(CThread&) {
  ClearOpcodeCounters();
  return kHandlerNext;
}

// The pairs (code, count) go to pout when there is one.
std::uint32_t ListCounters(CThread& t) {
  const std::uint32_t pout = t.Pop();
  const std::vector<OpcodeCount> counters = ListOpcodeCounters();
  if (pout != 0 && !counters.empty()) {
    std::uint8_t* out = AccessScriptMemory(pout, counters.size() * 8, t);
    for (const OpcodeCount& counter : counters) {
      std::memcpy(out, &counter.code, 4);
      std::memcpy(out + 4, &counter.count, 4);
      out += 8;
    }
  }
  t.Push(static_cast<std::uint32_t>(counters.size()));
  return kHandlerNext;
}

// A report named by pname into the folder of kind.
template <std::uint32_t (*kWriter)(const std::string&, std::uint32_t)>
std::uint32_t WriteReport(CThread& t) {
  const std::uint32_t kind = t.Pop();
  const std::string name = PopString(t);
  t.Push(kWriter(name, kind));
  return kHandlerNext;
}

std::uint32_t CounterFlags(CThread& t) {
  const std::uint32_t value = t.Pop();
  t.Push(SetOpcodeCounterFlags(t.Pop(), value));
  return kHandlerNext;
}

std::uint32_t Tracking(CThread& t) {
  SetAllocationTracking(t.Pop() != 0);
  return kHandlerNext;
}

}  // namespace

void RegisterDebugInstructions(InstructionTable& debug) {
  debug[0x00] = DisplayObjectList;
  debug[0x20] = InspectObject;
  debug[0x3F] = DescribeIconSet;
  debug[0x90] = ClearCounters;
  debug[0x91] = ListCounters;
  debug[0x92] = WriteReport<WriteOpcodeCounters>;
  debug[0x93] = CounterFlags;
  debug[0xC0] = Tracking;
  debug[0xC2] = WriteReport<WriteAllocationLog>;
}

}  // namespace kve
