#include "graphics/codec/dct_entropy.h"

#include "graphics/codec/dct_tables.h"

namespace kve {
namespace {

// The c value bits of v.
std::uint32_t ValueBits(std::int32_t v, std::uint32_t c) {
  const auto bits = static_cast<std::uint32_t>(v > 0 ? v : v - 1);
  return c == 0 ? 0 : bits & ((1u << c) - 1);
}

// The value of c bits read back.
std::int32_t ExtendValue(std::uint32_t bits, std::uint32_t c) {
  if (c == 0) return 0;
  const auto v = static_cast<std::int32_t>(bits);
  return (bits >> (c - 1)) != 0 ? v : v - (1 << c) + 1;
}

// Calls on_dc(difference) for the DC value of every block.
template <typename OnDc>
void ForEachDcDifference(DctBlocks blocks, OnDc&& on_dc) {
  std::int32_t previous = 0;
  for (std::uint32_t b = 0; b < blocks.count; ++b) {
    const std::int32_t dc = blocks.coefficients[b * kDctBlockValues];
    on_dc(dc - previous);
    previous = dc;
  }
}

// Calls on_ac(symbol, value) for the AC symbols of every block.
template <typename OnAc>
void ForEachAcSymbol(DctBlocks blocks, OnAc&& on_ac) {
  for (std::uint32_t b = 0; b < blocks.count; ++b) {
    const std::int16_t* block = blocks.coefficients + b * kDctBlockValues;
    std::uint32_t run = 0;
    for (std::uint32_t k = 1; k < kDctBlockValues; ++k) {
      const std::int32_t v = block[kDctZigZag[k]];
      if (v == 0) {
        ++run;
        continue;
      }
      for (; run >= 16; run -= 16) on_ac(kSixteenZeros, 0);
      on_ac(BitCategory(v) * 16 + run, v);
      run = 0;
    }
    if (run > 0) on_ac(kEndOfBlock, 0);
  }
}

}  // namespace

void DctSymbolCounts::Add(const DctSymbolCounts& other) {
  for (std::uint32_t i = 0; i < kDcSymbols; ++i) dc[i] += other.dc[i];
  for (std::uint32_t i = 0; i < kAcSymbols; ++i) ac[i] += other.ac[i];
}

void CountRowSymbols(DctBlocks blocks, DctSymbolCounts* counts) {
  ForEachDcDifference(blocks, [&](std::int32_t d) { ++counts->dc[BitCategory(d)]; });
  ForEachAcSymbol(blocks, [&](std::uint32_t symbol, std::int32_t) { ++counts->ac[symbol]; });
}

DctStreamSizes RowStreamSizes(const DctSymbolCounts& row_counts, const DctCodeTables& codes) {
  std::uint64_t dc_bits = 0;
  std::uint64_t ac_bits = 0;
  for (std::uint32_t c = 0; c < kDcSymbols; ++c) {
    dc_bits += std::uint64_t{row_counts.dc[c]} * (codes.dc[c].length + c);
  }
  for (std::uint32_t s = 0; s < kAcSymbols; ++s) {
    ac_bits += std::uint64_t{row_counts.ac[s]} * (codes.ac[s].length + (s >> 4));
  }
  return {(dc_bits + 7) / 8, (ac_bits + 7) / 8};
}

std::uint8_t* WriteRowStreams(std::uint8_t* out, DctBlocks blocks, const DctCodeTables& codes) {
  DctBitWriter dc(out);
  ForEachDcDifference(blocks, [&](std::int32_t d) {
    const std::uint32_t c = BitCategory(d);
    dc.PutLong(codes.dc[c].bits, codes.dc[c].length);
    dc.Put(ValueBits(d, c), c);
  });
  DctBitWriter ac(dc.Finish());
  ForEachAcSymbol(blocks, [&](std::uint32_t symbol, std::int32_t v) {
    ac.PutLong(codes.ac[symbol].bits, codes.ac[symbol].length);
    ac.Put(ValueBits(v, symbol >> 4), symbol >> 4);
  });
  return ac.Finish();
}

bool DecodeRowStreams(std::span<const std::uint8_t> streams, const DctSymbolDecoder& dc,
                      const DctSymbolDecoder& ac, std::int16_t* coefficients, std::uint32_t count) {
  DctBitReader dc_bits(streams.data(), streams.size());
  std::int32_t previous = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    const std::int32_t c = dc.Decode(dc_bits);
    if (c < 0) return false;
    const std::int32_t d =
        ExtendValue(dc_bits.Read(static_cast<std::uint32_t>(c)), static_cast<std::uint32_t>(c));
    previous = static_cast<std::int16_t>(previous + d);
    coefficients[b * kDctBlockValues] = static_cast<std::int16_t>(previous);
  }
  if (dc_bits.Overrun()) return false;
  const std::uint64_t used = dc_bits.ConsumedBytes();
  DctBitReader ac_bits(streams.data() + used, streams.size() - used);
  for (std::uint32_t b = 0; b < count; ++b) {
    std::int16_t* block = coefficients + b * kDctBlockValues;
    for (std::uint32_t k = 1; k < kDctBlockValues;) {
      const std::int32_t symbol = ac.Decode(ac_bits);
      if (symbol < 0) return false;
      if (symbol == kEndOfBlock) break;
      if (symbol == kSixteenZeros) {
        k += 16;
        if (k > kDctBlockValues) return false;
        continue;
      }
      k += static_cast<std::uint32_t>(symbol) & 15;
      if (k >= kDctBlockValues) return false;
      const auto c = static_cast<std::uint32_t>(symbol) >> 4;
      block[kDctZigZag[k]] = static_cast<std::int16_t>(ExtendValue(ac_bits.Read(c), c));
      ++k;
    }
  }
  return !ac_bits.Overrun();
}

}  // namespace kve
