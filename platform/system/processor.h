// The processor as the operating system and the processor itself describe it: the raw
// identification registers, the time-stamp counter, the logical processors and their grouping
// into cores, and running a piece of work on the first processor. Decoding the registers is the
// engine's job; this layer only reads them.
#pragma once

#include <cstdint>
#include <functional>

namespace kve::platform {

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// The identification registers of a leaf and sub-leaf. false when the processor has no
// identification instruction (the registers are then 0).
bool ReadCpuid(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegisters& out);

// The processor state the system saves and restores on a thread switch (the extended control
// register 0: bit 1 the 128-bit vector registers, bit 2 the 256-bit ones, ...). 0 where the
// processor or the system does not say; a vector width is usable only when its bits are set.
std::uint64_t ReadSavedStateMask();

// The time-stamp counter, read after a serialising instruction. 0 where there is none.
std::uint64_t ReadTimestampCounter();

// Logical processors the system runs this process on (at least 1).
std::uint32_t LogicalProcessorCount();

// Logical processors that share the first processor's core; 0 when the system does not say.
std::uint32_t LogicalProcessorsPerCore();

// Runs work with the calling thread bound to the first processor, then restores its binding.
void RunOnFirstProcessor(const std::function<void()>& work);

}  // namespace kve::platform
