// The entropy coding of one row of blocks of a block-transform frame: the DC stream (for every
// block, in plane order, the difference to the previous block's DC value as a Huffman-coded
// category and that many value bits; the previous DC starts at 0 in each row) and, from the
// next byte on, the AC stream (per block, coefficients 1-63 in zig-zag order as run/size
// symbols with the size in the high nibble, sixteen-zero symbols 15 and end-of-block symbols
// 0, each followed by its value bits). A value v of c bits is stored as v when positive, else as
// the low c bits of v - 1.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "graphics/codec/dct_huffman.h"

namespace kve {

inline constexpr std::uint32_t kDcSymbols = 16;
inline constexpr std::uint32_t kAcSymbols = 176;
inline constexpr std::uint32_t kEndOfBlock = 0;
inline constexpr std::uint32_t kSixteenZeros = 15;

// The number of bits of |v| (0 for 0).
inline std::uint32_t BitCategory(std::int32_t v) {
  const auto magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
  return magnitude == 0 ? 0 : 32 - static_cast<std::uint32_t>(__builtin_clz(magnitude));
}

struct DctSymbolCounts {
  std::array<std::uint32_t, kDcSymbols> dc{};
  std::array<std::uint32_t, kAcSymbols> ac{};

  void Add(const DctSymbolCounts& other);
};

struct DctCodeTables {
  std::array<DctCode, kDcSymbols> dc;
  std::array<DctCode, kAcSymbols> ac;
};

// Blocks of 64 coefficients in natural order, one after another.
struct DctBlocks {
  const std::int16_t* coefficients;
  std::uint32_t count;
};

// Adds the symbols that the row's streams code to counts.
void CountRowSymbols(DctBlocks blocks, DctSymbolCounts* counts);

// The bytes of a row's DC stream and AC stream, from the row's symbol counts.
struct DctStreamSizes {
  std::uint64_t dc = 0;
  std::uint64_t ac = 0;
};
DctStreamSizes RowStreamSizes(const DctSymbolCounts& row_counts, const DctCodeTables& codes);

// Writes the DC stream and then the AC stream, each padded to a byte; returns the end.
std::uint8_t* WriteRowStreams(std::uint8_t* out, DctBlocks blocks, const DctCodeTables& codes);

// Decodes the streams of a row into count blocks (which must be zero beforehand). False when
// the data is damaged: a bit leading to a missing child, an AC position past 63, or streams
// that need more bytes than given.
bool DecodeRowStreams(std::span<const std::uint8_t> streams, const DctSymbolDecoder& dc,
                      const DctSymbolDecoder& ac, std::int16_t* coefficients, std::uint32_t count);

}  // namespace kve
