// "SDC FORMAT 1.00": the container in which the engine stores data it writes and reads back
// itself (the system save file, script data, compressed structures). The payload is a byte-wise
// LZ stream, scrambled with the scramble generator; a 16-bit sum and a 16-bit xor of the stored
// bytes detect damage.
//
// Layout (little-endian): 16-byte magic with its NUL, u32 seed (the millisecond field of the
// time of writing), u32 payload size, u32 uncompressed size, u16 sum, u16 xor, the payload.
// Payload tokens: a control byte c < 0x80 is followed by c + 1 literal bytes; c >= 0x80 and one
// more byte n copy ((c >> 3) & 15) + 2 bytes from ((c & 7) << 8 | n) + 2 bytes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kve {

inline constexpr char kSdcMagic[16] = "SDC FORMAT 1.00";
inline constexpr std::size_t kSdcHeaderSize = 32;

// The first 16 bytes are the magic with its NUL.
bool IsSdcContainer(std::span<const std::uint8_t> data);

// The most that compressing size bytes can take, and the container that holds it.
std::size_t SdcCompressBound(std::size_t size);
std::size_t SdcContainerBound(std::size_t size);

// The uncompressed size from a container's header (0 when it is too short to hold one).
std::uint32_t SdcUncompressedSize(std::span<const std::uint8_t> container);

// Compresses, scrambles with the given seed (the current millisecond field when none is given)
// and verifies by reading the result back. Returns the container's size (32 + payload), or 0
// when the container is too small or the check fails.
std::size_t WriteSdcContainer(std::span<std::uint8_t> container,
                              std::span<const std::uint8_t> source);
std::size_t WriteSdcContainer(std::span<std::uint8_t> container,
                              std::span<const std::uint8_t> source, std::uint32_t seed);

// Returns the uncompressed size written to destination, or 0 when the magic, the sum or the xor
// does not match, the payload runs past the container, the destination is smaller than the
// uncompressed size or the payload does not decode to exactly that size. An empty source also
// reads back as 0.
std::size_t ReadSdcContainer(std::span<std::uint8_t> destination,
                             std::span<const std::uint8_t> container);

// Scrambles the payload of a container whose header already holds the payload size, under the
// generator lock, and stores the seed, sum and xor. False when the payload runs past the span.
bool SdcScramble(std::span<std::uint8_t> container, std::uint32_t seed);

// An unscrambled copy of the payload, or nothing when the header is short, the payload runs past
// the container, or the sum or the xor does not match.
std::optional<std::vector<std::uint8_t>> SdcUnscramble(std::span<const std::uint8_t> container);

// Greedy compression over the last 2049 positions. Returns the compressed size, or nothing when
// destination cannot hold it (SdcCompressBound always can).
std::optional<std::size_t> SdcCompress(std::span<std::uint8_t> destination,
                                       std::span<const std::uint8_t> source);

// Returns the bytes written, or nothing when a token runs past the source, refers back before
// the start of the output or would write past destination.
std::optional<std::size_t> SdcDecompress(std::span<std::uint8_t> destination,
                                         std::span<const std::uint8_t> source);

}  // namespace kve
