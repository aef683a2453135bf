// Unsigned LEB128 numbers of up to 32 bits: 7 bits a byte, lowest group first, the high bit set
// on every byte but the last. At most 5 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kve {

inline constexpr std::size_t kMaxLeb128Size = 5;

// Returns the bytes used, or 0 when the number runs past the data or does not fit 32 bits.
std::size_t ReadLeb128(std::span<const std::uint8_t> data, std::uint32_t& value);

// Returns the bytes written, or 0 when out is too small.
std::size_t WriteLeb128(std::span<std::uint8_t> out, std::uint32_t value);

}  // namespace kve
