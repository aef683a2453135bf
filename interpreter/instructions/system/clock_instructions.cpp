// Random numbers, clocks and facts about the machine ($8000-$8005, $800B-$800D).
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "foundation/numeric/thread_random.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/physical_memory.h"
#include "platform/system/time.h"

namespace kve {
namespace {

// Answers scripts with random numbers, times and memory figures taken from the engine or the
// platform layer. Operands come off the thread's stack, last pushed first, and results go back on
// it or, where one word is too small, into script memory through AccessScriptMemory. Seeding and
// both kinds of drawing work on the sequence that ThreadRandomSequence() gives, so a change in how
// many numbers one handler draws shifts what later draws return.
constexpr std::uint64_t kLargestMemoryFigure = 0x7FFFFFFF;

std::uint32_t SeedRandom(CThread& t) {
  ThreadRandomSequence().Seed(t.Pop());
  return kHandlerNext;
}

std::uint32_t NextRandom(CThread& t) {
  t.Push(static_cast<std::uint32_t>(ThreadRandomSequence().Next()));
  return kHandlerNext;
}

// Three draws make a 31-bit value; n <= 0 draws nothing.
std::uint32_t RandomBelow(CThread& t) {
  // Taken as signed, so $80000000 and above count as negative and give 0 without moving the
  // sequence on.
  const auto n = static_cast<std::int32_t>(t.Pop());
  if (n <= 0) {
    t.Push(0);
    return kHandlerNext;
  }
  // Separate statements fix the order of the draws; inside one expression the compiler could
  // choose it, and the same seed could give other numbers.
  const auto a = static_cast<std::uint32_t>(ThreadRandomSequence().Next());
  const auto b = static_cast<std::uint32_t>(ThreadRandomSequence().Next());
  const auto c = static_cast<std::uint32_t>(ThreadRandomSequence().Next());
  // Shifts bind tighter than ^, so c goes in after the second shift. With draws 1, 2, 3: 256 ^ 2 =
  // 258, shifted to 66048, ^ 3 = 66051; for n = 10 the result is 1.
  t.Push((((a << 8) ^ b) << 8 ^ c) % static_cast<std::uint32_t>(n));
  return kHandlerNext;
}

std::uint32_t RecentFrameTimes(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t pout = t.Pop();
  // Tested before pout is resolved, so a count of 0 or beyond the ring gives 0 whatever the
  // pointer is, and the vector below stays small.
  if (n == 0 || n > kFrameTimeRingSize) {
    t.Push(0);
    return kHandlerNext;
  }
  std::uint8_t* out = AccessScriptMemory(pout, std::uint64_t{n} * 4, t);
  std::vector<std::uint32_t> times(n);
  const bool copied = GetRecentFrameTimes(times, n);
  // The times pass through a local vector, so a failed query leaves the script's buffer untouched.
  if (copied) std::memcpy(out, times.data(), std::size_t{n} * 4);
  t.Push(copied ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t EngineMilliseconds(CThread& t) {
  // Keeps the low 32 bits; scripts get a counter that wraps.
  t.Push(static_cast<std::uint32_t>(GetMilliseconds()));
  return kHandlerNext;
}

std::uint32_t PerformanceNanoseconds(CThread& t) {
  const std::uint64_t ns = GetPerformanceNanoseconds();
  std::memcpy(AccessScriptMemory(t.Pop(), 8, t), &ns, 8);
  t.Push(1);
  return kHandlerNext;
}

std::uint32_t BandArea(CThread& t) {
  t.Push(GetBandArea());
  return kHandlerNext;
}

std::uint32_t LocalTime(CThread& t) {
  const platform::LocalTime now = platform::GetLocalTime();
  // Eight 16-bit fields, 16 bytes in all, in SYSTEMTIME order: the day of the week stands between
  // month and day.
  const std::uint16_t fields[8] = {now.year, now.month,  now.day_of_week, now.day,
                                   now.hour, now.minute, now.second,      now.milliseconds};
  std::memcpy(AccessScriptMemory(t.Pop(), sizeof fields, t), fields, sizeof fields);
  return kHandlerNext;
}

std::uint32_t PhysicalMemory(CThread& t) {
  const platform::PhysicalMemory memory = platform::GetPhysicalMemory();
  // Clamped before the cast: 8 GiB is $200000000, whose low word is 0, but the script gets
  // $7FFFFFFF. The total is pushed first, so the available figure ends up on top.
  t.Push(static_cast<std::uint32_t>(std::min(memory.total, kLargestMemoryFigure)));
  t.Push(static_cast<std::uint32_t>(std::min(memory.available, kLargestMemoryFigure)));
  return kHandlerNext;
}

}  // namespace

void RegisterClockInstructions(InstructionTable& group) {
  group[0x00] = SeedRandom;
  group[0x01] = NextRandom;
  group[0x02] = RandomBelow;
  group[0x03] = RecentFrameTimes;
  group[0x04] = EngineMilliseconds;
  group[0x05] = PerformanceNanoseconds;
  group[0x0B] = BandArea;
  group[0x0C] = LocalTime;
  group[0x0D] = PhysicalMemory;
}

}  // namespace kve
