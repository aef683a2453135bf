/*
 * Checks that 32-bit numbers are written and read in LEB128 form, seven bits a byte with the
 * lowest first and the top bit set while more follow. Both directions return the number of bytes
 * used, and 0 means failure.
 */
#include "foundation/containers/leb128.h"

#include <gtest/gtest.h>

#include <vector>

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Leb128, WritesAndReadsNumbers) {
  struct Case {
    std::uint32_t value;
    Bytes bytes;
  };
  // 200 is 128 + 72: the low seven bits, 0x48, get the top bit and become 0xC8, then 0x01 follows.
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {200, {0xC8, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    Bytes out(kMaxLeb128Size);
    ASSERT_EQ(WriteLeb128(out, c.value), c.bytes.size()) << c.value;
    out.resize(c.bytes.size());
    EXPECT_EQ(out, c.bytes) << c.value;

    Bytes in = c.bytes;
    in.push_back(0x55);  // what follows is not read
    std::uint32_t value = 1234;
    EXPECT_EQ(ReadLeb128(in, value), c.bytes.size()) << c.value;
    EXPECT_EQ(value, c.value);
  }
}

TEST(Leb128, RefusesNumbersThatRunOutOrOverflow) {
  // Four bytes carry 28 bits, so the fifth may hold at most 0x0F.
  const Bytes cases[] = {
      {},
      {0x80},
      {0xFF, 0xFF},
      {0xFF, 0xFF, 0xFF, 0xFF, 0x10},        // 33 bits
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x00},  // six bytes
  };
  for (const Bytes& bytes : cases) {
    std::uint32_t value = 0;
    EXPECT_EQ(ReadLeb128(bytes, value), 0u) << bytes.size();
  }
  Bytes small(1);
  // 128 needs two bytes.
  EXPECT_EQ(WriteLeb128(small, 128), 0u);
}

}  // namespace
}  // namespace kve
