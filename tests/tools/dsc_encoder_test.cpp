/*
 * Holds the DSC encoder to the engine's own reader: containers written by the tools must
 * decompress through DscDecompress to the bytes that went in. The token search, the building of
 * code lengths from symbol counts and the container writer are also tested apart, with Replay
 * expanding tokens without any bit coding. A wrong result can thus be traced to one of these
 * stages.
 */
#include "tools/dsc_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/dsc_container.h"
#include "foundation/numeric/little_endian.h"
#include "tests/support/sample_data.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes the output from the header before decompressing. A refused container gives nullopt, which
// never equals a byte vector, so a comparison with the data fails.
std::optional<Bytes> Decode(const Bytes& container) {
  Bytes out(DscDecodedSize(container));
  const auto size = DscDecompress(out, container);
  if (!size) return std::nullopt;
  return out;
}

Bytes Replay(const std::vector<DscToken>& tokens) {
  Bytes out;
  for (const DscToken& token : tokens) {
    if (token.symbol < 256) {
      out.push_back(static_cast<std::uint8_t>(token.symbol));
      continue;
    }
    // Symbols from 256 copy symbol - 254 bytes: 256 copies 2 and 511 copies 257. Going byte by
    // byte lets a copy read what it has just written, so at distance 2 the last two bytes repeat.
    for (int i = 0; i < token.symbol - 256 + 2; ++i)
      out.push_back(out[out.size() - token.distance]);
  }
  return out;
}

TEST(DscEncoder, RoundTripsThroughTheEngineReader) {
  // 257 is the longest copy and 4097 the greatest distance, so sizes at and just past them stand
  // beside the empty and tiny ones.
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 100, 257, 258, 4097, 4099, 70000, 300000};
  for (std::size_t size : sizes) {
    const Bytes kinds[] = {testing::RandomBytes(size, 1), testing::MixedSampleData(size, 2),
                           Bytes(size, 0)};
    for (const Bytes& data : kinds) {
      const auto seed = static_cast<std::uint32_t>(size * 2654435761u);
      const Bytes container = DscEncode(data, seed);
      ASSERT_TRUE(IsDscFormat(container));
      EXPECT_EQ(ReadU32Le(container.data() + 16), seed);
      EXPECT_EQ(DscDecodedSize(container), size);
      EXPECT_EQ(Decode(container), data) << size;
    }
  }
}

TEST(DscEncoder, TokensRebuildTheDataWithinTheFormatsLimits) {
  const Bytes kinds[] = {testing::MixedSampleData(200000, 3), Bytes(10000, 0),
                         testing::RandomBytes(5000, 4)};
  for (const Bytes& data : kinds) {
    const std::vector<DscToken> tokens = DscFindTokens(data);
    for (const DscToken& token : tokens) {
      ASSERT_LT(token.symbol, 512);
      if (token.symbol >= 256) {
        ASSERT_GE(token.distance, 2);
        ASSERT_LE(token.distance, 4097);
      }
    }
    EXPECT_EQ(Replay(tokens), data);
  }
  // A run of zeros: one literal, one more (distance 1 cannot be written), then the longest
  // references at distance 2.
  const std::vector<DscToken> zeros = DscFindTokens(Bytes(600, 0));
  // The two literals and one copy of 257 bytes cover the first 259 of the 600 zeros.
  ASSERT_GE(zeros.size(), 3u);
  EXPECT_EQ(zeros[0].symbol, 0);
  EXPECT_EQ(zeros[1].symbol, 0);
  EXPECT_EQ(zeros[2].symbol, 511);
  EXPECT_EQ(zeros[2].distance, 2);
}

TEST(DscEncoder, CodeLengthsFormACompletePrefixCodeWithinTheLimit) {
  struct Case {
    std::string name;
    std::array<std::uint64_t, 512> counts;
  };
  std::array<std::uint64_t, 512> skewed{};
  for (std::size_t s = 0; s < 512; ++s) skewed[s] = std::uint64_t{1} << (s % 40);
  std::array<std::uint64_t, 512> fibonacci{};
  fibonacci[0] = fibonacci[1] = 1;
  // Fibonacci counts make plain Huffman codes as deep as they can get: 60 such symbols would need
  // 59 bits, so a lower limit has to reshape the tree.
  for (std::size_t s = 2; s < 60; ++s) fibonacci[s] = fibonacci[s - 1] + fibonacci[s - 2];
  std::array<std::uint64_t, 512> two{};
  two[7] = 1;
  two[300] = 1000;
  std::array<std::uint64_t, 512> flat{};
  flat.fill(5);
  const Case cases[] = {{"skewed", skewed}, {"fibonacci", fibonacci}, {"two", two}, {"flat", flat}};
  for (const Case& c : cases) {
    const DscCodeLengths lengths = DscBuildCodeLengths(c.counts, kDscEncoderMaxCodeLength);
    // The Kraft sum adds 2^-length for each used symbol. Above 1 no prefix code exists, and below
    // 1 some bit patterns mean nothing. Two symbols of one bit give 0.5 + 0.5, and 512 equal
    // counts give 9 bits each.
    double kraft = 0;
    for (std::size_t s = 0; s < 512; ++s) {
      EXPECT_EQ(lengths[s] == 0, c.counts[s] == 0) << c.name << " " << s;
      EXPECT_LE(lengths[s], kDscEncoderMaxCodeLength) << c.name;
      if (lengths[s] != 0) kraft += 1.0 / static_cast<double>(std::uint64_t{1} << lengths[s]);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << c.name;
  }

  // A lone symbol still needs a bit to be written, so it gets length 1. Its Kraft sum is 0.5,
  // which is why it stays out of the loop above.
  std::array<std::uint64_t, 512> one{};
  one[65] = 9;
  DscCodeLengths expected{};
  expected[65] = 1;
  EXPECT_EQ(DscBuildCodeLengths(one, 15), expected);
  EXPECT_EQ(DscBuildCodeLengths({}, 15), DscCodeLengths{});
}

TEST(DscEncoder, AnAllLiteralTableOfLengthEightStoresTheBytesThemselves) {
  DscCodeLengths lengths{};
  // 256 codes of 8 bits fill the code space exactly, and handing them out in symbol order makes
  // each code equal its byte.
  for (int s = 0; s < 256; ++s) lengths[s] = 8;
  const Bytes data = testing::RandomBytes(300, 5);
  std::vector<DscToken> tokens;
  for (std::uint8_t byte : data) tokens.push_back({byte, 0});
  const Bytes container = DscWriteContainer(lengths, tokens, 300, 17);
  EXPECT_EQ(Bytes(container.begin() + kDscHeaderSize, container.end()), data);
  EXPECT_EQ(ReadU32Le(container.data() + 24), 300u);
  EXPECT_EQ(Decode(container), data);
}

TEST(DscEncoder, WriterRefusesTablesItCannotHonour) {
  DscCodeLengths overfull{};
  // Three codes of one bit sum to 1.5, more than a prefix code can hold. With no tokens given, the
  // table alone causes the refusal.
  overfull[0] = overfull[1] = overfull[2] = 1;
  EXPECT_THROW(DscWriteContainer(overfull, {}, 0, 0), std::invalid_argument);
  DscCodeLengths literals{};
  literals['a'] = 1;
  // The table itself is accepted for 'a', but 'b' has length 0 and so no code to write.
  const DscToken missing[] = {{'b', 0}};
  EXPECT_THROW(DscWriteContainer(literals, missing, 1, 0), std::invalid_argument);
}

}  // namespace
}  // namespace kve::tools
