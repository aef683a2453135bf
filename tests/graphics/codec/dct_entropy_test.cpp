// A row's DC and AC streams: the symbols the coefficients make (sixteen-zero runs, the last
// coefficient without end-of-block, DC differences of one), the bits they are written as, and
// round trips and damaged streams through the decoder.
#include "graphics/codec/dct_entropy.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "graphics/codec/dct_encoding.h"
#include "graphics/codec/dct_tables.h"

namespace kve {
namespace {

using Blocks = std::vector<std::int16_t>;

// The bits of a block's non-zero coefficients in natural order.
std::uint64_t NonZeroCoefficients(const std::int16_t* block) {
  std::uint64_t mask = 0;
  for (std::uint32_t i = 0; i < kDctBlockValues; ++i) mask |= std::uint64_t{block[i] != 0} << i;
  return mask;
}

// The blocks as a row of one plane.
DctRowCoefficients Row(const Blocks& blocks) {
  DctRowCoefficients row;
  row.Clear(1);
  for (std::size_t b = 0; b < blocks.size(); b += 64) {
    row.planes[0].Add(blocks.data() + b, NonZeroCoefficients(blocks.data() + b));
  }
  return row;
}

DctSymbolCounts Count(const Blocks& blocks) {
  DctSymbolCounts counts;
  CountRowSymbols(Row(blocks), &counts);
  return counts;
}

// The streams of the blocks with codes of their own counts.
std::vector<std::uint8_t> Write(const Blocks& blocks, const DctCodeTables& codes) {
  const DctStreamSizes sizes = RowStreamSizes(Count(blocks), codes);
  std::vector<std::uint8_t> out(sizes.dc + sizes.ac);
  std::uint8_t* end = WriteRowStreams(out.data(), Row(blocks), codes);
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

bool Decode(std::span<const std::uint8_t> streams, const DctSymbolCounts& counts, Blocks* blocks) {
  const DctHuffmanTree dc = BuildDctHuffmanTree(counts.dc);
  const DctHuffmanTree ac = BuildDctHuffmanTree(counts.ac);
  std::fill(blocks->begin(), blocks->end(), 0);
  return DecodeRowStreams(streams, DctStreamDecoder(dc, DctStreamDecoder::Kind::kDc),
                          DctStreamDecoder(ac, DctStreamDecoder::Kind::kAc), blocks->data(),
                          static_cast<std::uint32_t>(blocks->size() / 64));
}

// Writes the blocks with the codes of their counts and decodes them again: the streams.
std::vector<std::uint8_t> ExpectRoundTrip(const Blocks& blocks) {
  const DctSymbolCounts counts = Count(blocks);
  DctCodeTables codes;
  EXPECT_TRUE(MakeDctCodeTables(counts, &codes));
  const std::vector<std::uint8_t> streams = Write(blocks, codes);
  Blocks back(blocks.size());
  EXPECT_TRUE(Decode(streams, counts, &back));
  EXPECT_EQ(back, blocks);
  // The compact form matches the blocks and clears them.
  EXPECT_TRUE(Row(blocks).TakeMatch(back.data()));
  EXPECT_EQ(back, Blocks(blocks.size(), 0));
  return streams;
}

TEST(DctEntropyTest, SymbolsOfRunsAndEnds) {
  Blocks blocks(3 * 64, 0);
  // Block 0: twenty zeros, then 5 at zig-zag position 21, then zeros to the end.
  blocks[kDctZigZag[21]] = 5;
  // Block 1: coefficient 63 alone: three sixteen-zero runs, then (size 1, run 14); no end.
  blocks[64 + 63] = -1;
  // Block 2: a DC value only.
  blocks[128] = 40;
  const DctSymbolCounts counts = Count(blocks);
  EXPECT_EQ(counts.ac[kSixteenZeros], 1u + 3u);
  EXPECT_EQ(counts.ac[3 * 16 + 4], 1u);
  EXPECT_EQ(counts.ac[1 * 16 + 14], 1u);
  EXPECT_EQ(counts.ac[kEndOfBlock], 2u);  // blocks 0 and 2
  std::uint32_t total = 0;
  for (std::uint32_t c : counts.ac) total += c;
  EXPECT_EQ(total, 8u);
  // DC differences 0, 0, 40.
  EXPECT_EQ(counts.dc[0], 2u);
  EXPECT_EQ(counts.dc[6], 1u);
  ExpectRoundTrip(blocks);
}

TEST(DctEntropyTest, DcDifferencesOfOneAreCategoryOneWithBitsZeroAndOne) {
  Blocks blocks(2 * 64, 0);
  blocks[0] = -1;  // -1 - 0
  blocks[64] = 0;  // 0 - -1
  const DctSymbolCounts counts = Count(blocks);
  EXPECT_EQ(counts.dc[1], 2u);
  DctCodeTables codes;
  ASSERT_TRUE(MakeDctCodeTables(counts, &codes));
  ASSERT_EQ(codes.dc[1].length, 1u);  // the only category: code 0
  const std::vector<std::uint8_t> streams = Write(blocks, codes);
  // "0" "0" (category 1, value -1), "0" "1" (category 1, value +1), padded.
  EXPECT_EQ(streams[0], 0x10);
}

TEST(DctEntropyTest, RandomBlocksRoundTrip) {
  std::mt19937 random(11);
  Blocks blocks(40 * 64);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const int kind = static_cast<int>(random() % 6);
    blocks[i] = static_cast<std::int16_t>(kind < 4 ? 0 : static_cast<int>(random() % 2047) - 1023);
  }
  const std::vector<std::uint8_t> streams = ExpectRoundTrip(blocks);
  // Cut short, the streams are damaged.
  Blocks back(blocks.size());
  const DctSymbolCounts counts = Count(blocks);
  EXPECT_FALSE(Decode(std::span(streams).first(streams.size() - 1), counts, &back));
}

TEST(DctEntropyTest, PlanesFollowEachOtherAndShareTheDcChain) {
  Blocks y(2 * 64, 0), cb(2 * 64, 0);
  y[0] = 5;
  y[64] = 7;
  cb[0] = 7;  // the chain goes on from the last Y block: difference 0
  cb[64 + kDctZigZag[63]] = 3;
  DctRowCoefficients row;
  row.Clear(2);
  for (int b = 0; b < 2; ++b) {
    row.planes[0].Add(y.data() + 64 * b, NonZeroCoefficients(y.data() + 64 * b));
    row.planes[1].Add(cb.data() + 64 * b, NonZeroCoefficients(cb.data() + 64 * b));
  }
  EXPECT_EQ(row.BlockCount(), 4u);
  DctSymbolCounts counts;
  CountRowSymbols(row, &counts);
  EXPECT_EQ(counts.dc[0], 1u);  // 7 - 7
  EXPECT_EQ(counts.dc[2], 1u);  // 7 - 5
  EXPECT_EQ(counts.dc[3], 2u);  // 5 - 0, 0 - 7
  EXPECT_EQ(counts.ac[kSixteenZeros], 3u);
  EXPECT_EQ(counts.ac[2 * 16 + 14], 1u);
  EXPECT_EQ(counts.ac[kEndOfBlock], 3u);
  Blocks both = y;
  both.insert(both.end(), cb.begin(), cb.end());
  EXPECT_TRUE(row.TakeMatch(Blocks(both).data()));
}

TEST(DctEntropyTest, MatchesOnlyTheSameCoefficients) {
  Blocks blocks(2 * 64, 0);
  blocks[0] = 3;
  blocks[64 + 9] = -4;
  const DctRowCoefficients row = Row(blocks);
  const std::function<void(Blocks&)> changes[] = {
      [](Blocks& b) { b[0] = 2; },        // another DC value
      [](Blocks& b) { b[64] = 1; },       // a DC value where 0 was coded
      [](Blocks& b) { b[64 + 9] = 4; },   // another AC value
      [](Blocks& b) { b[64 + 9] = 0; },   // a coded AC value missing
      [](Blocks& b) { b[64 + 63] = 1; },  // an AC value more
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    Blocks other = blocks;
    changes[i](other);
    EXPECT_FALSE(row.TakeMatch(other.data())) << i;
  }
}

TEST(DctEntropyTest, ZigZagPositionsInvertTheOrder) {
  for (std::uint32_t k = 0; k < kDctBlockValues; ++k) {
    EXPECT_EQ(kDctZigZagPosition[kDctZigZag[k]], k);
  }
}

TEST(DctEntropyTest, PositionsPastTheBlockAreDamage) {
  // One block whose only AC symbol is (size 1, run 15) repeated: the fifth one passes 63.
  DctSymbolCounts counts;
  counts.dc[0] = 1;
  counts.ac[1 * 16 + 15] = 1;
  // DC: one-leaf tree, bit 0; AC: one-leaf tree, each symbol "0" and a value bit.
  const std::uint8_t streams[] = {0x00, 0x00, 0x00};
  Blocks block(64);
  EXPECT_FALSE(Decode(streams, counts, &block));
  // Sixteen-zero runs past the end are damage too.
  DctSymbolCounts runs;
  runs.dc[0] = 1;
  runs.ac[kSixteenZeros] = 1;
  EXPECT_FALSE(Decode(streams, runs, &block));
}

}  // namespace
}  // namespace kve
