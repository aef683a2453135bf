// The ADPCM4 and HFADPCM8 code steps and the Huffman walk.
#include "media/wavelib/src/adpcm_codecs.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kve::wavelib {
namespace {

// A fresh state has predictor 0 and step 127. Code 7 adds 15 * 127 / 8 = 238 and takes the step to
// 127 * 153 / 64 = 303. Code 15 has the same magnitude with the sign bit set, so it subtracts 15 *
// 303 / 8 = 568 from 238.
TEST(Adpcm4Step, FollowsTheWorkedExample) {
  AdpcmChannelState state;
  EXPECT_EQ(DecodeAdpcm4(7, state), 238);
  EXPECT_EQ(state.predictor, 238);
  EXPECT_EQ(state.step, 303);
  EXPECT_EQ(DecodeAdpcm4(15, state), -330);
  EXPECT_EQ(state.predictor, -330);
}

TEST(Adpcm4Step, StepStaysInRangeAndThePredictorSaturates) {
  AdpcmChannelState state;
  // Code 0 multiplies the step by 57/64, so without the lower bound it would keep shrinking.
  for (int i = 0; i < 4; ++i) DecodeAdpcm4(0, state);
  EXPECT_EQ(state.step, kAdpcmMinStep);
  std::int16_t sample = 0;
  for (int i = 0; i < 200; ++i) {
    sample = DecodeAdpcm4(7, state);
    EXPECT_LE(state.step, kAdpcmMaxStep);
  }
  EXPECT_EQ(sample, 32767);
  EXPECT_EQ(state.step, kAdpcmMaxStep);
  EXPECT_GT(state.predictor, 32767);  // kept beyond the sample range
  // The returned sample is cut to 16 bits but the predictor is not, so it goes on rising until it
  // stops at the 32-bit maximum. Wrapping there would turn the loudest sample into the most
  // negative one.
  for (int i = 0; i < 200000; ++i) DecodeAdpcm4(7, state);
  EXPECT_EQ(state.predictor, std::numeric_limits<std::int32_t>::max());
  // Ten above the minimum, so a single downward step has to saturate.
  AdpcmChannelState low{std::numeric_limits<std::int32_t>::min() + 10, kAdpcmMaxStep};
  EXPECT_EQ(DecodeAdpcm4(15, low), -32768);
  EXPECT_EQ(low.predictor, std::numeric_limits<std::int32_t>::min());
}

TEST(HfAdpcm8Step, AdaptsTheStepByTheLinearTable) {
  // Bit 7 of a code is the sign and the other seven bits are the magnitude m. The predictor moves
  // by (2m + 1) times the step before the update, over twice the threshold. From the threshold on,
  // the factor is 77 plus 25.6 for each magnitude above it, cut to a whole number: code 20 is 16
  // above 4, so 77 + 409 = 486 and the step 1000 becomes 486000 / 64 = 7593.
  struct Case {
    std::uint32_t code_width;
    std::uint8_t code;
    std::int32_t step;
    std::int32_t predictor_after;
    std::int32_t step_after;
  };
  // With p = 4 the threshold is 4: magnitudes below it multiply by 57, 4.. by 77, 102, ...
  const Case cases[] = {
      {4, 3, 1000, (7 * 1000) / 8, 57 * 1000 / 64},
      {4, 4, 1000, (9 * 1000) / 8, 77 * 1000 / 64},
      {4, 5, 1000, (11 * 1000) / 8, 102 * 1000 / 64},
      {4, 8, 1000, (17 * 1000) / 8, 179 * 1000 / 64},
      {4, 20, 1000, (41 * 1000) / 8, (77 + 409) * 1000 / 64},
      {4, 128 | 20, 1000, -(41 * 1000) / 8, (77 + 409) * 1000 / 64},
      {3, 7, 127, (15 * 127) / 8, 153 * 127 / 64},
      {0, 1, 1000, (3 * 1000) / 2, 77 * 1000 / 64},
      {59, 127, 24576, 0, 57 * 24576 / 64},
  };
  // In the row with width 59 the divisor is so large that 255 * 24576 comes to 0, and magnitude
  // 127 still lies below the threshold, so the step takes the factor 57.
  for (const Case& c : cases) {
    AdpcmChannelState state{0, c.step};
    DecodeHfAdpcm8(c.code, state, c.code_width);
    EXPECT_EQ(state.predictor, c.predictor_after) << "p " << c.code_width << " code " << +c.code;
    EXPECT_EQ(state.step, std::min(c.step_after, kAdpcmMaxStep)) << "code " << +c.code;
  }
}

TEST(HfAdpcm8Step, WithWidthFourItIsAdpcm4OnThreeBitMagnitudes) {
  AdpcmChannelState narrow;
  AdpcmChannelState wide;
  const std::uint8_t codes[] = {7, 15, 3, 0, 12, 7, 7, 7, 9, 1, 6};
  for (std::uint8_t code : codes) {
    // Moves the sign from bit 3 to bit 7 and keeps the magnitude: 15 becomes 128 + 7 = 135. Both
    // states carry over from code to code, so the decoders must also agree on what they keep, not
    // just on the sample.
    const std::uint8_t wide_code = static_cast<std::uint8_t>((code & 8 ? 128 : 0) | (code & 7));
    EXPECT_EQ(DecodeAdpcm4(code, narrow), DecodeHfAdpcm8(wide_code, wide, 4));
    EXPECT_EQ(narrow.predictor, wide.predictor);
    EXPECT_EQ(narrow.step, wide.step);
  }
}

TEST(LimitChannelState, KeepsThePredictorAndBoundsTheStep) {
  // Both ends of the step are bounded, while a negative predictor passes through unchanged.
  EXPECT_EQ(LimitChannelState({-5, -100}).step, kAdpcmMinStep);
  EXPECT_EQ(LimitChannelState({-5, 1 << 30}).step, kAdpcmMaxStep);
  EXPECT_EQ(LimitChannelState({-5, 300}).predictor, -5);
  EXPECT_EQ(LimitChannelState({-5, 300}).step, 300);
}

// A tree's bytes from its start node and the children of the internal nodes 256, 257, ...
std::array<std::uint8_t, kHuffmanTreeBytes> TreeBytes(
    std::int32_t start, std::initializer_list<std::array<std::int16_t, 2>> nodes) {
  // The start node takes four bytes, lowest first, and each internal node then takes four more,
  // two for each child. The child for bit 1 of node 257 is at 4 + 4 + 2 = 10. Nodes not listed
  // stay zero, which makes both their children the leaf 0.
  std::array<std::uint8_t, kHuffmanTreeBytes> bytes{};
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(start >> (8 * b));
  std::size_t n = 0;
  for (const auto& children : nodes) {
    for (int bit = 0; bit < 2; ++bit) {
      const auto v = static_cast<std::uint16_t>(children[bit]);
      bytes[4 + 4 * n + 2 * bit] = static_cast<std::uint8_t>(v);
      bytes[4 + 4 * n + 2 * bit + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    ++n;
  }
  return bytes;
}

TEST(HuffmanTree, WalksMostSignificantBitFirst) {
  // 256: 0 -> 'a' (0x61), 1 -> 257; 257: 0 -> 0x05, 1 -> 0x80.
  HuffmanTree tree;
  ASSERT_TRUE(ParseHuffmanTree(TreeBytes(256, {{0x61, 257}, {0x05, 0x80}}), &tree));
  const std::uint8_t bits[] = {0b01011000};  // 0 | 10 | 11 | 0 ...
  std::uint32_t position = 0;
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 0x61);
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 0x05);
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 0x80);
  EXPECT_EQ(position, 5u);
  // The last bit is a 0 and makes one whole symbol. From position 8 there is nothing to read, and
  // the position must not move.
  position = 7;
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 0x61);
  std::uint32_t end = 8;
  EXPECT_EQ(DecodeHuffmanSymbol(bits, end, tree), -1);  // the bits ran out
  EXPECT_EQ(end, 8u);
}

TEST(HuffmanTree, ALeafStartNodeGivesItsCodeWithoutBits) {
  HuffmanTree tree;
  ASSERT_TRUE(ParseHuffmanTree(TreeBytes(0x42, {}), &tree));
  std::uint32_t position = 3;
  for (int i = 0; i < 5; ++i) {
    // No bits are needed, so even an empty input gives the symbol. A caller has to count symbols
    // with such a tree, since -1 does not come.
    EXPECT_EQ(DecodeHuffmanSymbol({}, position, tree), 0x42);
  }
  EXPECT_EQ(position, 3u);
  ASSERT_TRUE(ParseHuffmanTree(TreeBytes(-2, {}), &tree));  // below 256: a leaf, code 0xFE
  EXPECT_EQ(DecodeHuffmanSymbol({}, position, tree), 0xFE);
}

TEST(HuffmanTree, RefusesTreesThatAWalkCannotFinish) {
  HuffmanTree tree;
  struct Case {
    const char* what;
    std::array<std::uint8_t, kHuffmanTreeBytes> bytes;
  };
  // Values up to 255 are leaves and 256 to 510 internal nodes. A start of 0x10000 has zero in its
  // low 16 bits, so a reader that looked at just those would take it for leaf 0.
  const Case refused[] = {
      {"start above 510", TreeBytes(511, {})},
      {"child above 510", TreeBytes(256, {{1, 600}})},
      {"node names itself", TreeBytes(256, {{1, 256}})},
      {"cycle through two nodes", TreeBytes(256, {{257, 2}, {3, 256}})},
      {"start beyond 16 bits", TreeBytes(0x10000, {})},
  };
  for (const Case& c : refused) EXPECT_FALSE(ParseHuffmanTree(c.bytes, &tree)) << c.what;
  // Shared subtrees are no cycle, and unreachable nodes are not looked at.
  std::array<std::uint8_t, kHuffmanTreeBytes> shared = TreeBytes(256, {{257, 257}, {1, 2}});
  // Gives node 356 the child 0x7FFF, far above 510. No path from 256 leads there, so the tree is
  // still accepted.
  shared[4 + 4 * 100] = 0xFF;
  shared[4 + 4 * 100 + 1] = 0x7F;
  EXPECT_TRUE(ParseHuffmanTree(shared, &tree));
}

TEST(HuffmanTree, AcceptsAFullTreeOfAllInternalNodes) {
  // A complete tree of depth 8: node 256 + n has children 2n+1 and 2n+2 in heap order.
  std::array<std::uint8_t, kHuffmanTreeBytes> bytes{};
  bytes[1] = 1;  // start 256
  for (std::int32_t n = 0; n < 255; ++n) {
    for (int bit = 0; bit < 2; ++bit) {
      // Heap positions 0 to 254 are the internal nodes and 255 to 510 the leaves, so child 255
      // becomes leaf 0 and child 510 leaf 255. This uses all 255 internal nodes.
      const std::int32_t heap_child = 2 * n + 1 + bit;
      const std::int32_t value = heap_child < 255 ? 256 + heap_child : heap_child - 255;
      bytes[4 + 4 * n + 2 * bit] = static_cast<std::uint8_t>(value);
      bytes[4 + 4 * n + 2 * bit + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  HuffmanTree tree;
  ASSERT_TRUE(ParseHuffmanTree(bytes, &tree));
  // Each symbol takes eight bits: eight zeros lead to the leftmost leaf, 0, and eight ones to the
  // rightmost, 255. The third byte stays unread.
  const std::uint8_t bits[] = {0x00, 0xFF, 0x80};
  std::uint32_t position = 0;
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 0);
  EXPECT_EQ(DecodeHuffmanSymbol(bits, position, tree), 255);
  EXPECT_EQ(position, 16u);
}

}  // namespace
}  // namespace kve::wavelib
