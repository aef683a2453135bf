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
#include <vector>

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

// The quantised coefficients of one plane's blocks in a row, kept as the streams code them: per
// block its DC value and a mask of its non-zero AC coefficients (bit k for zig-zag position k,
// 1-63), and the non-zero AC values, block after block, in zig-zag order.
struct DctPlaneCoefficients {
  std::vector<std::int16_t> dc;
  std::vector<std::uint64_t> masks;
  std::vector<std::int16_t> values;

  void Clear();
  // Room for the blocks and their usual number of values.
  void Reserve(std::uint32_t blocks);
  // Appends a block in natural order whose non-zero coefficients non_zero marks (bit i for
  // index i, as the forward kernels give it).
  void Add(const std::int16_t* block, std::uint64_t non_zero);
  // Whether the values of blocks (natural order, 64 each) that these hold non-zero or as DC
  // values agree with them, each such value cleared once compared.
  bool TakeAgreeing(std::int16_t* blocks) const;
};

// A row's coefficients: its planes in stream order (Y, then Cb and Cr).
struct DctRowCoefficients {
  std::array<DctPlaneCoefficients, 3> planes;
  std::uint32_t channels = 0;

  void Clear(std::uint32_t plane_count);
  std::uint32_t BlockCount() const;
  // Whether blocks (natural order, plane after plane) hold exactly these coefficients; clears
  // the values it compares, so that blocks that match are all 0 afterwards.
  bool TakeMatch(std::int16_t* blocks) const;
};

// Adds the symbols that the row's streams code to counts.
void CountRowSymbols(const DctRowCoefficients& row, DctSymbolCounts* counts);

// The bytes of a row's DC stream and AC stream, from the row's symbol counts.
struct DctStreamSizes {
  std::uint64_t dc = 0;
  std::uint64_t ac = 0;
};
DctStreamSizes RowStreamSizes(const DctSymbolCounts& row_counts, const DctCodeTables& codes);

// Writes the DC stream and then the AC stream, each padded to a byte; returns the end.
std::uint8_t* WriteRowStreams(std::uint8_t* out, const DctRowCoefficients& row,
                              const DctCodeTables& codes);

// Decodes the symbols of a stream with the value bits that follow each: a table of the next 10
// bits answers for a code and its value bits of up to 10 bits together, the symbol decoder for
// the others.
class DctStreamDecoder {
 public:
  enum class Kind { kDc, kAc };  // the value bits: the DC symbol, or the AC symbol's high nibble
  DctStreamDecoder(const DctHuffmanTree& tree, Kind kind);

  // The next symbol and its value; false when the bits lead to a missing child (damage).
  bool Decode(DctBitReader& bits, std::uint32_t* symbol, std::int32_t* value) const {
    bits.Ensure(kTableBits);
    const Entry& entry = table_[bits.Peek(kTableBits)];
    if (entry.length == 0) return DecodeLong(bits, symbol, value);
    bits.Skip(entry.length);
    *symbol = entry.symbol;
    *value = entry.value;
    return true;
  }

 private:
  static constexpr std::uint32_t kTableBits = 10;
  struct Entry {
    std::int16_t value = 0;
    std::uint8_t symbol = 0;
    std::uint8_t length = 0;  // of the code and value bits; 0: not in the table
  };

  bool DecodeLong(DctBitReader& bits, std::uint32_t* symbol, std::int32_t* value) const;
  std::uint32_t ValueSize(std::uint32_t symbol) const {
    return kind_ == Kind::kDc ? symbol : symbol >> 4;
  }

  DctSymbolDecoder symbols_;
  Kind kind_;
  std::array<Entry, 1u << kTableBits> table_;
};

// Decodes the streams of a row into count blocks (which must be zero beforehand). False when
// the data is damaged: a bit leading to a missing child, an AC position past 63, or streams
// that need more bytes than given.
bool DecodeRowStreams(std::span<const std::uint8_t> streams, const DctStreamDecoder& dc,
                      const DctStreamDecoder& ac, std::int16_t* coefficients, std::uint32_t count);

}  // namespace kve
