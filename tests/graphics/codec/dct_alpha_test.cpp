// The alpha payloads: the greedy run coder (literals, runs from the left and from rows above,
// the longest run of 130 from one row up) and the decoders' refusals of tokens that reach
// outside the plane.
#include "graphics/codec/dct_alpha.h"

#include <gtest/gtest.h>

#include <random>

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Token(std::int32_t dx, std::int32_t dy, std::uint32_t length) {
  return (static_cast<std::uint32_t>(dx) & 63) |
         static_cast<std::uint32_t>(dy == 0 ? 0 : dy + 8) << 6 | (length - 3) << 9;
}

TEST(DctAlphaTest, OneValueThroughoutIsOneLiteralAndCopies) {
  const Bytes plane(16 * 16, 200);
  const Bytes payload = EncodeAlphaRuns(plane.data(), 16, 16);
  // A literal, then 130 from the left, then the rest (125) from six rows up as far left as the
  // search starts.
  const std::uint32_t first = Token(-1, 0, 130);
  const std::uint32_t second = Token(-3, -6, 125);
  const Bytes expected = {0x06,
                          200,
                          static_cast<std::uint8_t>(first),
                          static_cast<std::uint8_t>(first >> 8),
                          static_cast<std::uint8_t>(second),
                          static_cast<std::uint8_t>(second >> 8)};
  EXPECT_EQ(payload, expected);
  Bytes back(plane.size(), 0);
  ASSERT_TRUE(DecodeAlphaRuns(payload, back.data(), 16, 16));
  EXPECT_EQ(back, plane);
}

TEST(DctAlphaTest, RowRepeatedIsARunOf130FromOneRowUp) {
  // Row 0 holds 0..255 (nothing repeats within it); row 1 repeats it.
  Bytes plane(256 * 2);
  for (std::uint32_t x = 0; x < 256; ++x) plane[x] = plane[256 + x] = static_cast<std::uint8_t>(x);
  const Bytes payload = EncodeAlphaRuns(plane.data(), 256, 2);
  // 256 literals (32 groups of a flag byte and 8 bytes), then a group with two tokens.
  ASSERT_EQ(payload.size(), 32u * 9 + 1 + 4);
  EXPECT_EQ(payload[32 * 9], 0x03);
  EXPECT_EQ(payload[32 * 9 + 1] | payload[32 * 9 + 2] << 8, Token(0, -1, 130));
  EXPECT_EQ(payload[32 * 9 + 3] | payload[32 * 9 + 4] << 8, Token(0, -1, 126));
  Bytes back(plane.size(), 0);
  ASSERT_TRUE(DecodeAlphaRuns(payload, back.data(), 256, 2));
  EXPECT_EQ(back, plane);
}

TEST(DctAlphaTest, RunsRoundTripOnRandomPlanes) {
  std::mt19937 random(3);
  for (std::uint32_t width : {8u, 24u, 64u}) {
    Bytes plane(width * 16);
    for (std::size_t i = 0; i < plane.size(); ++i) {
      plane[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : (i / 5) % 3 * 80);
    }
    const Bytes payload = EncodeAlphaRuns(plane.data(), width, 16);
    Bytes back(plane.size());
    ASSERT_TRUE(DecodeAlphaRuns(payload, back.data(), width, 16));
    EXPECT_EQ(back, plane) << width;
  }
}

TEST(DctAlphaTest, LeftNeighbourRunsAndRefusedTokens) {
  // dx = -1, dy = 0: the run repeats the previous pixel.
  const std::uint32_t left = Token(-1, 0, 10);
  const Bytes repeat = {
      0x02, 77, static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(left >> 8), 1, 2, 3,
      4,    5};
  Bytes plane(16, 0);
  ASSERT_TRUE(DecodeAlphaRuns(repeat, plane.data(), 8, 2));
  EXPECT_EQ(plane, (Bytes{77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 1, 2, 3, 4, 5}));

  struct Case {
    const char* what;
    std::uint32_t token;
  };
  const Case cases[] = {
      {"one row up from row 0", Token(0, -1, 3)},
      {"from itself", Token(0, 0, 3)},
      {"from the right", Token(2, 0, 3)},
      {"past the end", Token(-1, 0, 130)},
  };
  for (const Case& c : cases) {
    const Bytes payload = {0x02, 9, static_cast<std::uint8_t>(c.token),
                           static_cast<std::uint8_t>(c.token >> 8)};
    EXPECT_FALSE(DecodeAlphaRuns(payload, plane.data(), 8, 2)) << c.what;
  }
  // A payload that ends before the plane is full.
  EXPECT_FALSE(DecodeAlphaRuns(Bytes{0x00, 1, 2}, plane.data(), 8, 2));
}

TEST(DctAlphaTest, DamagedBlockPayloadsWriteNothing) {
  std::vector<std::uint8_t> pixels(8 * 8 * 4, 0xEE);
  const AlphaBlockTarget target{pixels.data(), 32, 8, 8};
  // n = 2 (a map of one block marked, then nothing), every count 0.
  Bytes payload = {2, 0, 0, 0};
  payload.resize(payload.size() + 256, 0);
  EXPECT_FALSE(DecodeAlphaBlocks(payload, target, 128));
  EXPECT_FALSE(DecodeAlphaBlocks(Bytes{1, 0}, target, 128));
  // More unpacked data than allowed.
  Bytes large = {0, 1, 0, 0};
  large.resize(large.size() + 256, 0);
  EXPECT_FALSE(DecodeAlphaBlocks(large, target, 128));
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(8 * 8 * 4, 0xEE));
}

}  // namespace
}  // namespace kve
