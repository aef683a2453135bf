// Frame statistics, the pointer, the last presentation, the processor record and the state of
// the main window ($8006-$800A, $800E, $800F); the user-interface language, the processor's
// brand, the display adapter, the system's version and the desktop size ($8101, $810A-$810C,
// $810E).
#include <array>
#include <cstring>
#include <string>

#include "interpreter/instructions/system/system_operands.h"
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

std::uint32_t JapaneseUi(CThread& t) {
  t.Push(IsJapaneseUi() ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ProcessorBrand(CThread& t) {
  const std::uint32_t pout = t.Pop();
  std::string brand;
  const std::uint32_t found = GetProcessorBrand(brand);
  if (found != 0) WriteTextWithinExtent(t, pout, brand);
  t.Push(found);
  return kHandlerNext;
}

// The topmost pointer is taken and not used.
std::uint32_t AdapterDescription(CThread& t) {
  t.Pop();
  std::uint8_t* version_out = AccessScriptMemory(t.Pop(), 16, t);
  const std::uint32_t ptext = t.Pop();
  std::string text;
  std::uint32_t version[4] = {};
  GetAdapterDescription(text, version);
  WriteTextWithinExtent(t, ptext, text);
  std::memcpy(version_out, version, sizeof version);
  return kHandlerNext;
}

// Linux has no service packs: the text is empty.
std::uint32_t OsVersion(CThread& t) {
  const std::uint32_t ptext = t.Pop();
  std::uint8_t* values_out = AccessScriptMemory(t.Pop(), 16, t);
  OsVersionInfo info;
  GetOsVersionInfo(info);
  const std::uint32_t values[4] = {info.major, info.minor, info.build, info.platform_id};
  std::memcpy(values_out, values, sizeof values);
  WriteTextWithinExtent(t, ptext, "");
  return kHandlerNext;
}

std::uint32_t DesktopSize(CThread& t) {
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 8, t);
  ReadDisplayMode();
  int size[2] = {0, 0};
  GetDisplaySize(1, size[0], size[1]);
  std::memcpy(out, size, sizeof size);
  return kHandlerNext;
}

}  // namespace

void RegisterMachineInstructions(InstructionTable& group, InstructionTable& system81) {
  system81[0x01] = JapaneseUi;
  system81[0x0A] = ProcessorBrand;
  system81[0x0B] = AdapterDescription;
  system81[0x0C] = OsVersion;
  system81[0x0E] = DesktopSize;
  group[0x06] = FrameStatistics;
  group[0x07] = FrameStatistic;
  group[0x08] = PointerPosition;
  group[0x09] = LastPresentTime;
  group[0x0A] = ProcessorRecord;
  group[0x0E] = MinimisedByScript;
  group[0x0F] = WindowActive;
}

}  // namespace kve
