// A row's DC and AC streams: the symbols the coefficients make (sixteen-zero runs, the last
// coefficient without end-of-block, DC differences of one), the bits they are written as, and
// round trips and damaged streams through the decoder.
#include "graphics/codec/dct_entropy.h"

#include <gtest/gtest.h>

#include <random>

#include "graphics/codec/dct_encoding.h"
#include "graphics/codec/dct_tables.h"

namespace kve {
namespace {

using Blocks = std::vector<std::int16_t>;

DctSymbolCounts Count(const Blocks& blocks) {
  DctSymbolCounts counts;
  CountRowSymbols({blocks.data(), static_cast<std::uint32_t>(blocks.size() / 64)}, &counts);
  return counts;
}

// The streams of the blocks with codes of their own counts.
std::vector<std::uint8_t> Write(const Blocks& blocks, const DctCodeTables& codes) {
  const DctStreamSizes sizes = RowStreamSizes(Count(blocks), codes);
  std::vector<std::uint8_t> out(sizes.dc + sizes.ac);
  std::uint8_t* end = WriteRowStreams(
      out.data(), {blocks.data(), static_cast<std::uint32_t>(blocks.size() / 64)}, codes);
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

bool Decode(std::span<const std::uint8_t> streams, const DctSymbolCounts& counts, Blocks* blocks) {
  const DctHuffmanTree dc = BuildDctHuffmanTree(counts.dc);
  const DctHuffmanTree ac = BuildDctHuffmanTree(counts.ac);
  std::fill(blocks->begin(), blocks->end(), 0);
  return DecodeRowStreams(streams, DctSymbolDecoder(dc), DctSymbolDecoder(ac), blocks->data(),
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
