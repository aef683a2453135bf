/*
 * Codes a row's quantised coefficients as two Huffman streams, DC differences first and AC symbols
 * after them, and decodes them again. Blocks are held sparsely: a DC value, a mask of the non-zero
 * AC positions in zigzag order, and just those values. Counting and writing share the same two
 * walkers, so the codes and sizes made from the counts fit exactly the symbols written. The
 * decoder has a table for short codes and a tree walk for long ones.
 */
#include "graphics/codec/dct_entropy.h"

#include <algorithm>
#include <bit>

#include "graphics/codec/dct_tables.h"

namespace kve {
namespace {

// The c value bits of v.
std::uint32_t ValueBits(std::int32_t v, std::uint32_t c) {
  // As in JPEG, a negative value is sent as the low bits of v - 1, which makes its top bit 0: in 3
  // bits 5 is 101 and -5 is 010.
  const auto bits = static_cast<std::uint32_t>(v > 0 ? v : v - 1);
  return c == 0 ? 0 : bits & ((1u << c) - 1);
}

// The value of c bits read back.
std::int32_t ExtendValue(std::uint32_t bits, std::uint32_t c) {
  if (c == 0) return 0;
  const auto v = static_cast<std::int32_t>(bits);
  // A clear top bit marks a negative value: 010 in 3 bits gives 2 - 8 + 1 = -5.
  return (bits >> (c - 1)) != 0 ? v : v - (1 << c) + 1;
}

// Calls on_dc(difference) for the DC value of every block.
template <typename OnDc>
void ForEachDcDifference(const DctRowCoefficients& row, OnDc&& on_dc) {
  // Starts at 0 for each row but is not reset between planes: the first Cb block is coded against
  // the last Y block. DecodeRowStreams carries its sum on in the same way.
  std::int32_t previous = 0;
  for (std::uint32_t c = 0; c < row.channels; ++c) {
    for (const std::int32_t dc : row.planes[c].dc) {
      on_dc(dc - previous);
      previous = dc;
    }
  }
}

// Calls on_ac(symbol, value) for the AC symbols of every block.
template <typename OnAc>
void ForEachAcSymbol(const DctRowCoefficients& row, OnAc&& on_ac) {
  for (std::uint32_t c = 0; c < row.channels; ++c) {
    const DctPlaneCoefficients& plane = row.planes[c];
    // The values of all blocks lie end to end, so this pointer runs on from block to block, one
    // step for each mask bit.
    const std::int16_t* value = plane.values.data();
    for (std::uint64_t mask : plane.masks) {
      std::uint32_t last = 0;
      for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<std::uint32_t>(std::countr_zero(mask));
        // Position 0 is the DC value and never set in a mask, otherwise this would wrap. Positions
        // 1 and 20 give runs of 0 and 18, the second sent as one sixteen-zeros symbol and a run of
        // 2.
        std::uint32_t run = k - last - 1;
        last = k;
        for (; run >= 16; run -= 16) on_ac(kSixteenZeros, 0);
        const std::int32_t v = *value++;
        on_ac(BitCategory(v) * 16 + run, v);
      }
      // A block that reaches the last position needs no end mark, since the reader stops there by
      // itself.
      if (last != kDctBlockValues - 1) on_ac(kEndOfBlock, 0);
    }
  }
}

}  // namespace

void DctSymbolCounts::Add(const DctSymbolCounts& other) {
  for (std::uint32_t i = 0; i < kDcSymbols; ++i) dc[i] += other.dc[i];
  for (std::uint32_t i = 0; i < kAcSymbols; ++i) ac[i] += other.ac[i];
}

void DctPlaneCoefficients::Clear() {
  dc.clear();
  masks.clear();
  values.clear();
}

void DctPlaneCoefficients::Reserve(std::uint32_t blocks) {
  dc.reserve(blocks);
  masks.reserve(blocks);
  // Not a limit: the vector grows when blocks hold more values.
  values.reserve(std::size_t{blocks} * 8);
}

void DctPlaneCoefficients::Add(const std::int16_t* block, std::uint64_t non_zero) {
  dc.push_back(block[0]);
  std::uint64_t mask = 0;
  // The incoming mask follows the block's own order and is rebuilt in zigzag order; bit 0 is
  // dropped because the DC value is stored apart.
  for (std::uint64_t m = non_zero & ~std::uint64_t{1}; m != 0; m &= m - 1) {
    mask |= std::uint64_t{1} << kDctZigZagPosition[std::countr_zero(m)];
  }
  masks.push_back(mask);
  for (; mask != 0; mask &= mask - 1) values.push_back(block[kDctZigZag[std::countr_zero(mask)]]);
}

// Zeroes each coefficient it has matched, so the blocks are used up even when the answer is false.
// What stays non-zero is something this plane does not hold, which TakeMatch then looks for.
bool DctPlaneCoefficients::TakeAgreeing(std::int16_t* blocks) const {
  const std::int16_t* value = values.data();
  for (std::size_t b = 0; b < masks.size(); ++b) {
    std::int16_t* block = blocks + b * kDctBlockValues;
    if (block[0] != dc[b]) return false;
    block[0] = 0;
    for (std::uint64_t mask = masks[b]; mask != 0; mask &= mask - 1) {
      std::int16_t& at = block[kDctZigZag[std::countr_zero(mask)]];
      if (at != *value++) return false;
      at = 0;
    }
  }
  return true;
}

void DctRowCoefficients::Clear(std::uint32_t plane_count) {
  channels = plane_count;
  for (DctPlaneCoefficients& plane : planes) plane.Clear();
}

// Counts the blocks of each plane: ten coded blocks of a colour row give 30.
std::uint32_t DctRowCoefficients::BlockCount() const {
  std::size_t count = 0;
  for (std::uint32_t c = 0; c < channels; ++c) count += planes[c].masks.size();
  return static_cast<std::uint32_t>(count);
}

// Expects full blocks laid out plane after plane, the order in which the streams carry them, and
// overwrites them.
bool DctRowCoefficients::TakeMatch(std::int16_t* blocks) const {
  std::int16_t* plane_blocks = blocks;
  for (std::uint32_t c = 0; c < channels; ++c) {
    if (!planes[c].TakeAgreeing(plane_blocks)) return false;
    plane_blocks += planes[c].masks.size() * kDctBlockValues;
  }
  std::int16_t any = 0;
  for (const std::int16_t* v = blocks; v != plane_blocks; ++v) any |= *v;
  return any == 0;
}

// Adds to the counts without clearing them, so several rows can be gathered in one set.
void CountRowSymbols(const DctRowCoefficients& row, DctSymbolCounts* counts) {
  ForEachDcDifference(row, [&](std::int32_t d) { ++counts->dc[BitCategory(d)]; });
  ForEachAcSymbol(row, [&](std::uint32_t symbol, std::int32_t) { ++counts->ac[symbol]; });
}

// Gives the sizes WriteRowStreams will produce, without writing. A DC symbol is itself the number
// of its value bits; an AC symbol has that number in its upper four bits, so 0x32 costs its code
// and 3 bits more.
DctStreamSizes RowStreamSizes(const DctSymbolCounts& row_counts, const DctCodeTables& codes) {
  std::uint64_t dc_bits = 0;
  std::uint64_t ac_bits = 0;
  for (std::uint32_t c = 0; c < kDcSymbols; ++c) {
    dc_bits += std::uint64_t{row_counts.dc[c]} * (codes.dc[c].length + c);
  }
  for (std::uint32_t s = 0; s < kAcSymbols; ++s) {
    ac_bits += std::uint64_t{row_counts.ac[s]} * (codes.ac[s].length + (s >> 4));
  }
  // Each stream is padded on its own: 13 and 20 bits take 2 and 3 bytes.
  return {(dc_bits + 7) / 8, (ac_bits + 7) / 8};
}

std::uint8_t* WriteRowStreams(std::uint8_t* out, const DctRowCoefficients& row,
                              const DctCodeTables& codes) {
  DctBitWriter dc(out);
  ForEachDcDifference(row, [&](std::int32_t d) {
    const std::uint32_t c = BitCategory(d);
    dc.PutCode(codes.dc[c].bits, codes.dc[c].length, ValueBits(d, c), c);
  });
  // Finish pads the DC stream to a whole byte and returns where the AC stream begins, so it must
  // run before the AC writer is made.
  DctBitWriter ac(dc.Finish());
  ForEachAcSymbol(row, [&](std::uint32_t symbol, std::int32_t v) {
    ac.PutCode(codes.ac[symbol].bits, codes.ac[symbol].length, ValueBits(v, symbol >> 4),
               symbol >> 4);
  });
  return ac.Finish();
}

DctStreamDecoder::DctStreamDecoder(const DctHuffmanTree& tree, Kind kind)
    : symbols_(tree), kind_(kind) {
  const auto symbol_count = static_cast<std::int32_t>(tree.symbols);
  // Each index stands for the next kTableBits bits of a stream, first bit on top. Where the code
  // is too long or leads to no child, the entry keeps its default.
  for (std::uint32_t index = 0; index < (1u << kTableBits); ++index) {
    std::int32_t node = tree.top;
    Entry entry;
    for (std::uint32_t depth = 1; depth <= kTableBits && node >= 0; ++depth) {
      node = tree.nodes[node].child[(index >> (kTableBits - depth)) & 1];
      if (node < 0 || node >= symbol_count) continue;
      const std::uint32_t c = ValueSize(static_cast<std::uint32_t>(node));
      // The value must fit in the table as well as the code: a 4-bit code with 3 value bits makes
      // an entry that uses up 7 bits.
      if (depth + c <= kTableBits) {
        const std::uint32_t bits = (index >> (kTableBits - depth - c)) & ((1u << c) - 1);
        entry = {static_cast<std::int16_t>(ExtendValue(bits, c)), static_cast<std::uint8_t>(node),
                 static_cast<std::uint8_t>(depth + c)};
      }
      break;
    }
    table_[index] = entry;
  }
}

bool DctStreamDecoder::DecodeLong(DctBitReader& bits, std::uint32_t* symbol,
                                  std::int32_t* value) const {
  const std::int32_t decoded = symbols_.Decode(bits);
  if (decoded < 0) return false;
  *symbol = static_cast<std::uint32_t>(decoded);
  const std::uint32_t c = ValueSize(*symbol);
  *value = ExtendValue(bits.Read(c), c);
  return true;
}

// Writes only the DC values and the coded AC positions, so the blocks must be zero beforehand.
bool DecodeRowStreams(std::span<const std::uint8_t> streams, const DctStreamDecoder& dc,
                      const DctStreamDecoder& ac, std::int16_t* coefficients, std::uint32_t count) {
  DctBitReader dc_bits(streams.data(), streams.size());
  std::int32_t previous = 0;
  std::uint32_t symbol = 0;
  std::int32_t value = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    if (!dc.Decode(dc_bits, &symbol, &value)) return false;
    previous = static_cast<std::int16_t>(previous + value);
    coefficients[b * kDctBlockValues] = static_cast<std::int16_t>(previous);
  }
  // Must come before the AC reader is set up: after an overrun used could exceed the size, and the
  // subtraction below would wrap.
  if (dc_bits.Overrun()) return false;
  const std::uint64_t used = dc_bits.ConsumedBytes();
  DctBitReader ac_bits(streams.data() + used, streams.size() - used);
  for (std::uint32_t b = 0; b < count; ++b) {
    std::int16_t* block = coefficients + b * kDctBlockValues;
    for (std::uint32_t k = 1; k < kDctBlockValues;) {
      if (!ac.Decode(ac_bits, &symbol, &value)) return false;
      if (symbol == kEndOfBlock) break;
      // Sixteen zeros are fifteen and a value 0 of no bits.
      k += symbol & 15;
      // Tested before the write, so a damaged run cannot index past the block. In a good stream
      // symbol 0x32 at k 1 skips two zeros and stores its value at position 3.
      if (k >= kDctBlockValues) return false;
      block[kDctZigZag[k]] = static_cast<std::int16_t>(value);
      ++k;
    }
  }
  // Missing bits read as 0 and may decode without error, so running out is checked once at the
  // end.
  return !ac_bits.Overrun();
}

}  // namespace kve
