// The user and the machine, numbers from the system's cryptographic generator, and engine
// settings: the clock's gap limit, the input that advances waits, the error mode with its first
// stored error, and the feature hooks ($8104, $8106, $8108, $8109, $810D, $811F, $816A, $816B,
// $818C-$818F).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/procedure.h"
#include "interpreter/services/feature_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/physical_memory.h"
#include "platform/system/random.h"
#include "platform/system/user_names.h"

namespace kve {
namespace {

// The buffers the names are given in, with their NULs.
constexpr std::size_t kUserNameBufferSize = 257;
constexpr std::size_t kComputerNameBufferSize = 16;
constexpr std::uint64_t kMebibyte = 1024 * 1024;

std::uint32_t ClockGapLimit(CThread& t) {
  t.Push(SetClockGapLimit(t.Pop()));
  return kHandlerNext;
}

// n > 0: a number below n; n < 0: the negated remainder by -n (taken in 64 bits, so that the
// most negative n works too); 0 draws nothing.
std::uint32_t SecureRandom(CThread& t) {
  const auto n = static_cast<std::int32_t>(t.Pop());
  std::uint32_t drawn = 0;
  if (n == 0 || !platform::FillSecureRandom(&drawn, sizeof drawn)) {
    t.Push(0);
    return kHandlerNext;
  }
  const std::int64_t range = n > 0 ? std::int64_t{n} : -std::int64_t{n};
  const auto remainder = static_cast<std::int64_t>(drawn % static_cast<std::uint64_t>(range));
  t.Push(static_cast<std::uint32_t>(n > 0 ? remainder : -remainder));
  return kHandlerNext;
}

void WriteName(CThread& t, std::string name, std::size_t buffer_size) {
  if (name.size() >= buffer_size) name.resize(buffer_size - 1);
  WriteTextWithinExtent(t, t.Pop(), name);
}

std::uint32_t UserName(CThread& t) {
  WriteName(t, platform::GetUserName(), kUserNameBufferSize);
  return kHandlerNext;
}

std::uint32_t ComputerName(CThread& t) {
  WriteName(t, platform::GetComputerName(), kComputerNameBufferSize);
  return kHandlerNext;
}

std::uint32_t MemoryMiB(CThread& t) {
  const platform::PhysicalMemory memory = platform::GetPhysicalMemory();
  const std::uint32_t pavail = t.Pop();
  const std::uint32_t ptotal = t.Pop();
  const auto mib = [](std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / kMebibyte, 0xFFFFFFFF));
  };
  WriteWordToScript(t, ptotal, mib(memory.total));
  WriteWordToScript(t, pavail, mib(memory.available));
  return kHandlerNext;
}

std::uint32_t AdvanceMask(CThread& t) {
  SetProcedureAdvanceMask(t.Pop());
  return kHandlerNext;
}

std::uint32_t ContinueAfterError(CThread& t) {
  SetContinueAfterError(t.Pop() != 0);
  return kHandlerNext;
}

// The text's size with its NUL; the text goes to pout cut to the memory there.
std::uint32_t FirstErrorText(CThread& t) {
  const std::uint32_t pout = t.Pop();
  const std::uint32_t size = GetFirstErrorText({});
  if (size != 0 && pout != 0) {
    std::vector<char> text(size);
    GetFirstErrorText(text);
    WriteTextWithinExtent(t, pout, std::string_view(text.data(), size - 1));
  }
  t.Push(size);
  return kHandlerNext;
}

// Each pops a value or a pointer, then a pointer.
template <std::uint32_t kHook>
std::uint32_t FeatureHook(CThread& t) {
  const std::uint32_t second = t.Pop();
  const std::uint32_t first = t.Pop();
  t.Push(FeatureHookScriptResult(CallFeatureHook(kHook, first, second)));
  return kHandlerNext;
}

}  // namespace

void RegisterSettingInstructions(InstructionTable& system81) {
  system81[0x04] = ClockGapLimit;
  system81[0x06] = SecureRandom;
  system81[0x08] = UserName;
  system81[0x09] = ComputerName;
  system81[0x0D] = MemoryMiB;
  system81[0x1F] = AdvanceMask;
  system81[0x6A] = ContinueAfterError;
  system81[0x6B] = FirstErrorText;
  system81[0x8C] = FeatureHook<0>;
  system81[0x8D] = FeatureHook<1>;
  system81[0x8E] = FeatureHook<2>;
  system81[0x8F] = FeatureHook<3>;
}

}  // namespace kve
