// Operands as the dispatch loop's inline forms and the decoded loops read them straight from the
// code bytes, where the fetch has made sure that the whole instruction lies in the code area.
#pragma once

#include <cstdint>

#include "foundation/numeric/little_endian.h"

namespace kve {

[[gnu::always_inline]] inline std::uint32_t SignedByte(std::uint8_t value) {
  return static_cast<std::uint32_t>(std::int32_t{static_cast<std::int8_t>(value)});
}
[[gnu::always_inline]] inline std::uint32_t SignedHalf(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(std::int32_t{static_cast<std::int16_t>(ReadU16Le(p))});
}

// A one-byte LEB128 number: seven bits, sign-extended from bit 6.
[[gnu::always_inline]] inline std::uint32_t SignedSeven(std::uint8_t byte) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::uint32_t{byte} << 25) >> 25);
}

// A LEB128 number read as CThread::FetchVarInt reads it; the length, or 0 for an encoding longer
// than five bytes, which is left to the handler's checked fetches.
[[gnu::always_inline]] inline std::uint32_t DecodeVarInt(const std::uint8_t* p,
                                                         std::uint32_t& value) {
  if (p[0] < 0x80) [[likely]] {
    value = SignedSeven(p[0]);
    return 1;
  }
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::uint32_t byte = p[i];
    result |= (byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      const std::uint32_t shift = 7 * (i + 1);
      if ((byte & 0x40) != 0 && shift < 32) result |= ~0u << shift;
      value = result;
      return i + 1;
    }
  }
  return 0;
}

}  // namespace kve
