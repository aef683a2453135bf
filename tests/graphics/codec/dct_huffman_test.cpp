// The codec's Huffman trees: the fixed tree rule (whose second pick never lets node 1 displace
// node 0) against a plain lightest-first build, the one-symbol and empty trees, and the 8-bit
// table against bit-by-bit decoding for codes longer than 8 bits.
#include "graphics/codec/dct_huffman.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kve {
namespace {

std::vector<std::string> CodeTexts(std::span<const std::uint32_t> counts) {
  std::vector<DctCode> codes(counts.size());
  EXPECT_TRUE(MakeDctCodes(BuildDctHuffmanTree(counts), codes));
  std::vector<std::string> texts;
  for (const DctCode& code : codes) {
    std::string text;
    for (std::uint32_t i = code.length; i > 0; --i) text += (code.bits >> (i - 1) & 1) ? '1' : '0';
    texts.push_back(text);
  }
  return texts;
}

// The same construction with both picks scanning from node 1.
std::vector<std::uint32_t> PlainCodeLengths(std::span<const std::uint32_t> counts) {
  const auto n = static_cast<int>(counts.size());
  std::vector<std::uint64_t> weight(2 * n - 1, 0);
  std::vector<int> parent(2 * n - 1, -1);
  std::vector<bool> active(2 * n - 1, false);
  std::uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    weight[i] = counts[i];
    active[i] = counts[i] != 0;
    total += counts[i];
  }
  for (int m = n; m < 2 * n - 1; ++m) {
    for (int k = 0; k < 2; ++k) {
      int pick = -1;
      for (int i = 0; i < m; ++i) {
        if (active[i] && (pick < 0 || weight[i] < weight[pick])) pick = i;
      }
      if (pick < 0) break;
      active[pick] = false;
      parent[pick] = m;
      weight[m] += weight[pick];
    }
    active[m] = true;
    if (weight[m] == total) break;
  }
  std::vector<std::uint32_t> lengths;
  for (int i = 0; i < n; ++i) {
    std::uint32_t length = 0;
    for (int node = i; parent[node] >= 0; node = parent[node]) ++length;
    lengths.push_back(counts[i] != 0 ? length : 0);
  }
  return lengths;
}

TEST(DctHuffmanTest, SecondPickScansFromNodeTwo) {
  struct Case {
    std::vector<std::uint32_t> counts;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      // Node 1 (weight 2) is passed over in favour of node 3 (weight 5).
      {{10, 2, 1, 5}, {"1", "00", "010", "011"}},
      // Node 0 is taken as the second pick although node 1 is lighter.
      {{6, 2, 1}, {"11", "0", "10"}},
      // Node 4 (weight 8) goes before node 1 (weight 3), node 0 before the new node 5.
      {{9, 3, 0, 2, 8}, {"11", "10", "", "00", "01"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> codes = CodeTexts(c.counts);
    EXPECT_EQ(codes, c.codes);
    std::vector<std::uint32_t> lengths;
    for (const std::string& code : codes)
      lengths.push_back(static_cast<std::uint32_t>(code.size()));
    EXPECT_NE(lengths, PlainCodeLengths(c.counts)) << c.codes[0];
  }
}

TEST(DctHuffmanTest, OneSymbolAndNoSymbol) {
  const std::uint32_t one[] = {0, 0, 7, 0};
  const DctHuffmanTree tree = BuildDctHuffmanTree(one);
  EXPECT_EQ(CodeTexts(one), (std::vector<std::string>{"", "", "0", ""}));
  const DctSymbolDecoder decoder(tree);
  const std::uint8_t zeros[] = {0x00};
  DctBitReader bits(zeros, 1);
  EXPECT_EQ(decoder.Decode(bits), 2);
  EXPECT_EQ(bits.ConsumedBits(), 1u);
  // Bit 1 leads to the missing child.
  const std::uint8_t ones[] = {0x80};
  DctBitReader bad(ones, 1);
  EXPECT_EQ(decoder.Decode(bad), -1);

  const std::uint32_t none[] = {0, 0, 0};
  const DctHuffmanTree empty = BuildDctHuffmanTree(none);
  DctBitReader any(zeros, 1);
  EXPECT_EQ(DctSymbolDecoder(empty).Decode(any), -1);
}

TEST(DctHuffmanTest, TableAndBitByBitDecodingAgreeOnLongCodes) {
  // Counts like the Fibonacci numbers make codes of up to 15 bits.
  std::vector<std::uint32_t> counts(16);
  std::uint32_t a = 1, b = 1;
  for (std::uint32_t& count : counts) {
    count = a;
    a = b;
    b += count;
  }
  const DctHuffmanTree tree = BuildDctHuffmanTree(counts);
  std::vector<DctCode> codes(counts.size());
  ASSERT_TRUE(MakeDctCodes(tree, codes));
  EXPECT_GT(codes[0].length, 8u);

  std::mt19937 random(5);
  std::vector<std::uint32_t> symbols(500);
  for (std::uint32_t& s : symbols) s = static_cast<std::uint32_t>(random() % counts.size());
  std::vector<std::uint8_t> stream(symbols.size() * 2 + 8);
  DctBitWriter writer(stream.data());
  for (std::uint32_t s : symbols) writer.PutLong(codes[s].bits, codes[s].length);
  stream.resize(static_cast<std::size_t>(writer.Finish() - stream.data()));

  const DctSymbolDecoder decoder(tree);
  DctBitReader fast(stream.data(), stream.size());
  DctBitReader slow(stream.data(), stream.size());
  for (std::uint32_t s : symbols) {
    EXPECT_EQ(decoder.Decode(fast), static_cast<std::int32_t>(s));
    EXPECT_EQ(decoder.DecodeSlowly(slow), static_cast<std::int32_t>(s));
  }
  EXPECT_FALSE(fast.Overrun());
  EXPECT_EQ(fast.ConsumedBytes(), stream.size());
}

}  // namespace
}  // namespace kve
