// Frame statistics, the pointer, the last presentation, the processor record and the state of
// the main window ($8006-$800A, $800E, $800F).
#include <array>
#include <cstring>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/display_device.h"
#include "shell/frame_time_stats.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/system_info.h"

namespace kve {
namespace {

// The processor record scripts read: the ten entries of the information table, the logical
// processors per core, and zero words to 64 bytes.
constexpr std::size_t kProcessorRecordWords = 16;

std::uint32_t FrameStatistics(CThread& t) {
  EnableFrameTimeStats(t.Pop());
  return kHandlerNext;
}

std::uint32_t FrameStatistic(CThread& t) {
  const std::uint32_t kind = t.Pop();
  const std::uint32_t value = QueryFrameTimeStats(kind);
  std::memcpy(AccessScriptMemory(t.Pop(), 4, t), &value, 4);
  return kHandlerNext;
}

std::uint32_t PointerPosition(CThread& t) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetPointerPosition(x, y);
  t.Push(static_cast<std::uint32_t>(x));
  t.Push(static_cast<std::uint32_t>(y));
  return kHandlerNext;
}

std::uint32_t LastPresentTime(CThread& t) {
  t.Push(GetLastPresentTime());
  return kHandlerNext;
}

std::uint32_t ProcessorRecord(CThread& t) {
  std::array<std::uint32_t, kProcessorRecordWords> record{};
  for (std::uint32_t i = 0; i < kProcessorInfoCount; ++i) GetProcessorInfo(&record[i], i);
  record[kProcessorInfoCount] = GetLogicalProcessorsPerCore();
  std::memcpy(AccessScriptMemory(t.Pop(), sizeof record, t), record.data(), sizeof record);
  return kHandlerNext;
}

std::uint32_t MinimisedByScript(CThread& t) {
  t.Push(IsMinimisedByScript());
  return kHandlerNext;
}

std::uint32_t WindowActive(CThread& t) {
  t.Push(IsMainWindowActive());
  return kHandlerNext;
}

}  // namespace

void RegisterMachineInstructions(InstructionTable& group) {
  group[0x06] = FrameStatistics;
  group[0x07] = FrameStatistic;
  group[0x08] = PointerPosition;
  group[0x09] = LastPresentTime;
  group[0x0A] = ProcessorRecord;
  group[0x0E] = MinimisedByScript;
  group[0x0F] = WindowActive;
}

}  // namespace kve
