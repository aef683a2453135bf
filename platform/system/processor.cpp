/*
 * Each function asks one source, the processor's own instructions or the Linux interfaces for
 * processor affinity and topology, and falls back to a fixed answer when that source is silent.
 * Nothing is cached, so every call asks again. The instruction-based functions compile to that
 * fallback on processors other than x86.
 */
#include "platform/system/processor.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KVE_HAS_CPUID 1
#endif

namespace kve::platform {

bool ReadCpuid(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegisters& out) {
  out = {};
#ifdef KVE_HAS_CPUID
  __cpuid_count(leaf, subleaf, out.eax, out.ebx, out.ecx, out.edx);
  return true;
#else
  (void)leaf, (void)subleaf;
  return false;
#endif
}

std::uint64_t ReadSavedStateMask() {
#ifdef KVE_HAS_CPUID
  CpuidRegisters features;
  ReadCpuid(1, 0, features);
  constexpr std::uint32_t kOsSavesState = 1u << 27;
  // Without this bit (OSXSAVE) the xgetbv instruction below raises an invalid-opcode fault, so it
  // must be tested first.
  if ((features.ecx & kOsSavesState) == 0) return 0;
  unsigned low = 0;
  unsigned high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // The instruction returns the 64-bit register in two halves; the shift binds tighter than the
  // "|".
  return low | std::uint64_t{high} << 32;
#else
  return 0;
#endif
}

std::uint64_t ReadTimestampCounter() {
#ifdef KVE_HAS_CPUID
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  __cpuid(0, a, b, c, d);  // keeps earlier instructions from running past the read
  return __rdtsc();
#else
  return 0;
#endif
}

std::uint32_t LogicalProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only processors this process may use: bound to 2 of 16, it gives 2.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::uint32_t>(count);
  }
  // hardware_concurrency may return 0 when it does not know.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::uint32_t LogicalProcessorsPerCore() {
  // A list such as "0,4" or "0-1" of the logical processors on processor 0's core.
  std::ifstream file("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list");
  std::string list;
  if (!file || !std::getline(file, list) || list.empty()) return 0;
  std::uint32_t count = 0;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    std::size_t dash = item.find('-');
    try {
      if (dash == std::string::npos) {
        std::stoul(item);
        ++count;
      } else {
        unsigned long first = std::stoul(item.substr(0, dash));
        unsigned long last = std::stoul(item.substr(dash + 1));
        // Both ends of a range belong to it: "0-3,8-11" counts 4 + 4 = 8.
        if (last >= first) count += static_cast<std::uint32_t>(last - first + 1);
      }
    } catch (...) {
      // One unreadable item makes the whole answer unknown rather than too small.
      return 0;
    }
    at = end + 1;
  }
  return count;
}

void RunOnFirstProcessor(const std::function<void()>& work) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  bool have_saved = pthread_getaffinity_np(pthread_self(), sizeof(saved), &saved) == 0;
  bool pinned = false;
  if (have_saved) {
    // The first processor this process may use.
    for (int i = 0; i < CPU_SETSIZE; ++i) {
      if (!CPU_ISSET(i, &saved)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(i, &one);
      pinned = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
      break;
    }
  }
  work();
  // Restored only if the binding was really changed.
  if (pinned) pthread_setaffinity_np(pthread_self(), sizeof(saved), &saved);
}

}  // namespace kve::platform
