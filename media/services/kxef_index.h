// The "kxef    " effect bank index: a list of entry offsets with one value common to them all.
// The file holds the magic (8 bytes), the entry count n (u32 at 20), the common value (u32 at
// 24) and from offset 288 the n offsets (u32 each), and is exactly 288 + 4n bytes long. The
// reader hands out n pairs of u32 {offset + base, common value}.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

inline constexpr std::uint32_t kKxefOk = 0;
inline constexpr std::uint32_t kKxefMissing = 0x80000001;
inline constexpr std::uint32_t kKxefBadMagic = 0x80000002;
// A size other than 288 + 4n, or more pairs than the buffer holds.
inline constexpr std::uint32_t kKxefBadSize = 0x80000003;

// Writes the pairs (8 bytes each, little-endian) into the buffer and the count into *count.
// Nothing is written on a failure.
std::uint32_t ParseKxefIndex(std::span<std::uint8_t> pairs, std::uint32_t* count,
                             std::span<const std::uint8_t> image, std::uint32_t base);
// Loads the data file (asking for the media when it is not found) and parses it.
std::uint32_t LoadKxefIndex(std::span<std::uint8_t> pairs, std::uint32_t* count,
                            const char* archive, const char* file, std::uint32_t base);

}  // namespace kve
