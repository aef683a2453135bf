/*
 * Converts between 32-bit numbers and their LEB128 bytes, in one pass over the caller's span.
 */
#include "foundation/containers/leb128.h"

namespace kve {

std::size_t ReadLeb128(std::span<const std::uint8_t> data, std::uint32_t& value) {
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < data.size() && i < kMaxLeb128Size; ++i) {
    result |= static_cast<std::uint64_t>(data[i] & 0x7F) << (7 * i);
    if ((data[i] & 0x80) == 0) {
      // Five groups carry 35 bits, so a fifth byte of 0x10 gives 2^32, which is refused.
      if (result > 0xFFFFFFFFu) return 0;
      value = static_cast<std::uint32_t>(result);
      return i + 1;
    }
  }
  return 0;
}

std::size_t WriteLeb128(std::span<std::uint8_t> out, std::uint32_t value) {
  std::size_t used = 0;
  // Testing at the end makes 0 take one byte.
  do {
    if (used == out.size()) return 0;
    const auto group = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    out[used++] = value != 0 ? (group | 0x80) : group;
  } while (value != 0);
  return used;
}

}  // namespace kve
