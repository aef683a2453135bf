// Our writer of "DSC FORMAT 1.00" containers, for tests and for building the demo game's data.
// It parses the data into literals and back-references (distances 2 to 4097, lengths 2 to 257),
// builds a length-limited prefix code over the 512 symbols, places the codes canonically (by
// length, then by symbol) and stores the code lengths scrambled with the scramble generator.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kve::tools {

// One code of the stream: a symbol below 256 is a literal byte; 256 + k copies k + 2 bytes from
// distance bytes back.
struct DscToken {
  std::uint16_t symbol;
  std::uint16_t distance;
};

using DscCodeLengths = std::array<std::uint8_t, 512>;

inline constexpr unsigned kDscEncoderMaxCodeLength = 15;

// Greedy parse with one step of lazy matching.
std::vector<DscToken> DscFindTokens(std::span<const std::uint8_t> data);

// Prefix-code lengths for the given symbol counts, none longer than max_length (at least 9); 0
// for symbols that do not occur. A single occurring symbol gets length 1.
DscCodeLengths DscBuildCodeLengths(const std::array<std::uint64_t, 512>& counts,
                                   unsigned max_length);

// Writes a container from code lengths (which must give a prefix code covering every token's
// symbol) and tokens.
std::vector<std::uint8_t> DscWriteContainer(const DscCodeLengths& lengths,
                                            std::span<const DscToken> tokens,
                                            std::uint32_t decoded_size, std::uint32_t seed);

// The whole encoder. Data above 4 GiB is refused with std::length_error.
std::vector<std::uint8_t> DscEncode(std::span<const std::uint8_t> data, std::uint32_t seed);

}  // namespace kve::tools
