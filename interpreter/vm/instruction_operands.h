// Shared pieces of the instruction handlers: the byte width of a width code, loads and stores of
// 8-, 16- and 32-bit values through script pointers (every access bounded by the translation of
// the pointer), the locals below SP named by local descriptors, and the integer operations whose
// edge cases (a zero divisor, the most negative value divided by -1, shift counts of 32 and
// more, floating-point values outside the integer range) must give fixed values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "interpreter/memory/memory_watch.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

inline constexpr std::uint32_t kStackAreaTag = 0x20000000;
inline constexpr std::uint32_t kDivisionByZero32 = 0x80000000;
inline constexpr std::uint64_t kDivisionByZero64 = 0x8000000000000000;

// 2 -> 4 bytes, 1 -> 2 bytes, 0 and 3 -> 1 byte.
inline std::uint32_t WidthBytes(std::uint32_t width_code) {
  return width_code == 2 ? 4 : width_code == 1 ? 2 : 1;
}

// Reads a value of the width at host memory, sign-extending 8- and 16-bit values.
inline std::uint32_t ReadWidth(const std::uint8_t* p, std::uint32_t width_code) {
  if (width_code == 2) [[likely]] {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  if (width_code == 1) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
  }
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*p)));
}

inline void WriteWidth(std::uint8_t* p, std::uint32_t width_code, std::uint32_t value) {
  if (width_code == 2) [[likely]] {
    std::memcpy(p, &value, 4);
  } else if (width_code == 1) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(p, &v, 2);
  } else {
    *p = static_cast<std::uint8_t>(value);
  }
}

inline std::uint32_t LoadScript(CThread& thread, std::uint32_t pointer, std::uint32_t width_code) {
  return ReadWidth(AccessScriptMemory(pointer, WidthBytes(width_code), thread), width_code);
}

// A store through a script pointer; watched stores also report writes into watched regions.
inline void StoreScript(CThread& thread, std::uint32_t pointer, std::uint32_t width_code,
                        std::uint32_t value, bool watched = false) {
  std::uint8_t* p = AccessScriptMemory(pointer, WidthBytes(width_code), thread);
  if (watched && IsMemoryWatchMode()) CheckWatchedWrite(pointer, WidthBytes(width_code), thread);
  WriteWidth(p, width_code, value);
}

// The stack-area pointer of the byte distance bytes below SP. A distance above SP gives an
// offset that no stack area has, so the access fails as an invalid pointer instead of changing
// the pointer's tag.
inline std::uint32_t LocalPointer(const CThread& thread, std::uint32_t distance) {
  return kStackAreaTag | ((thread.GetStackPointer() - distance) & 0x0FFFFFFF);
}

// Host memory of a local of size bytes at the distance below SP, bounded like any stack-area
// pointer.
inline std::uint8_t* LocalMemory(CThread& thread, std::uint32_t distance, std::uint32_t size) {
  const std::uint32_t sp = thread.GetStackPointer();
  if (distance <= sp) {
    const std::uint32_t offset = sp - distance;
    if (static_cast<std::uint64_t>(offset) + size <= thread.GetStackAreaEnd() &&
        thread.GetStackBase() != nullptr) {
      return thread.GetStackBase() + offset;
    }
  }
  return AccessScriptMemory(LocalPointer(thread, distance), size, thread);
}

// A local descriptor: the distance in the low 14 bits, the width code in the top two.
inline std::uint32_t DescriptorDistance(std::uint16_t descriptor) { return descriptor & 0x3FFF; }
inline std::uint32_t DescriptorWidth(std::uint16_t descriptor) { return descriptor >> 14; }

// T(d): the local read with the descriptor's width.
inline std::uint32_t ReadLocal(CThread& thread, std::uint16_t descriptor) {
  const std::uint32_t width = DescriptorWidth(descriptor);
  return ReadWidth(LocalMemory(thread, DescriptorDistance(descriptor), WidthBytes(width)), width);
}
// L(x): the whole 32-bit word at the distance x below SP.
inline std::uint32_t ReadLocalWord(CThread& thread, std::uint32_t distance) {
  return ReadWidth(LocalMemory(thread, distance, 4), 2);
}
inline void WriteLocal(CThread& thread, std::uint32_t distance, std::uint32_t width_code,
                       std::uint32_t value) {
  WriteWidth(LocalMemory(thread, distance, WidthBytes(width_code)), width_code, value);
}

// Signed division and remainder with the results scripts rely on: a zero divisor gives the most
// negative value, and the most negative value divided by -1 wraps (quotient: itself, remainder:
// 0) instead of trapping.
inline std::uint32_t DivideSigned32(std::uint32_t a, std::uint32_t b) {
  const auto sa = static_cast<std::int32_t>(a);
  const auto sb = static_cast<std::int32_t>(b);
  if (sb == 0) return kDivisionByZero32;
  if (sb == -1) return 0u - a;
  return static_cast<std::uint32_t>(sa / sb);
}
inline std::uint32_t RemainderSigned32(std::uint32_t a, std::uint32_t b) {
  const auto sa = static_cast<std::int32_t>(a);
  const auto sb = static_cast<std::int32_t>(b);
  if (sb == 0) return kDivisionByZero32;
  if (sb == -1) return 0;
  return static_cast<std::uint32_t>(sa % sb);
}
inline std::uint64_t DivideSigned64(std::uint64_t a, std::uint64_t b) {
  const auto sa = static_cast<std::int64_t>(a);
  const auto sb = static_cast<std::int64_t>(b);
  if (sb == 0) return kDivisionByZero64;
  if (sb == -1) return 0u - a;
  return static_cast<std::uint64_t>(sa / sb);
}
inline std::uint64_t RemainderSigned64(std::uint64_t a, std::uint64_t b) {
  const auto sa = static_cast<std::int64_t>(a);
  const auto sb = static_cast<std::int64_t>(b);
  if (sb == 0) return kDivisionByZero64;
  if (sb == -1) return 0;
  return static_cast<std::uint64_t>(sa % sb);
}

inline std::uint32_t ShiftArithmetic(std::uint32_t a, std::uint32_t count) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> (count & 31));
}
// Left for s >= 0, arithmetic right by -s for s < 0; counts taken mod 32.
inline std::uint32_t ShiftSigned(std::uint32_t a, std::int32_t s) {
  if (s >= 0) return a << (static_cast<std::uint32_t>(s) & 31);
  return ShiftArithmetic(a, 0u - static_cast<std::uint32_t>(s));
}

// Floating point to a 32-bit integer, truncating toward zero; NaN and values outside the range
// give 0x80000000 as the processor's conversion does.
inline std::uint32_t TruncateToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0x80000000;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}
// The same, rounding to the nearest integer (ties to even).
inline std::uint32_t RoundToInt32(double value) { return TruncateToInt32(std::nearbyint(value)); }

}  // namespace kve
