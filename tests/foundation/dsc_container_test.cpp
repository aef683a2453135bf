/*
 * Checks the DSC decoder against containers built by hand. A test picks a code length for each
 * symbol, writes the matching bits into a Stream, and MakeContainer adds the header and the
 * scrambled length table; Decode then runs the decompressor and turns a refusal into nullopt.
 * Symbols below 256 are literal bytes, and symbol 256 + n is a back reference of n + 2 bytes,
 * followed by a 12-bit d that reaches d + 2 bytes back. Codes are canonical, shorter ones first
 * and then by symbol, so the tables are chosen to make them easy to write out.
 */
#include "foundation/containers/dsc_container.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/scramble_generator.h"
#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

using Lengths = std::array<std::uint8_t, kDscSymbolCount>;
using Bytes = std::vector<std::uint8_t>;

// Bits most significant first, as the stream holds them.
class Stream {
 public:
  // Appends the low count bits of value and returns the stream for chaining. A byte is started
  // when the bit count reaches a multiple of 8, so the unused low bits of the last byte stay zero:
  // 0, then 10, then 11 gives 01011000.
  Stream& Put(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bits_ = 0;
};

// The stored lengths are the true ones plus one generator draw each, modulo 256, so the draws must
// run in symbol order from the seed that goes into the header. The code count and decoded size are
// written as given, which lets a test make them disagree with the stream.
Bytes MakeContainer(const Lengths& lengths, const Bytes& stream, std::uint32_t codes,
                    std::uint32_t decoded_size, std::uint32_t seed = 4242) {
  Bytes out(kDscHeaderSize, 0);
  std::memcpy(out.data(), kDscSignature, sizeof(kDscSignature));
  WriteU32Le(out.data() + 16, seed);
  WriteU32Le(out.data() + 20, decoded_size);
  WriteU32Le(out.data() + 24, codes);
  ScrambleGeneratorRun generator(seed);
  for (std::size_t s = 0; s < kDscSymbolCount; ++s) {
    out[32 + s] = static_cast<std::uint8_t>(lengths[s] + generator.Next());
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Capacity is separate from the size in the header so that a test can offer too small a buffer.
std::optional<Bytes> Decode(const Bytes& container, std::size_t capacity) {
  Bytes out(capacity);
  const auto written = DscDecompress(out, container);
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

std::optional<Bytes> Decode(const Bytes& container) {
  return Decode(container, DscDecodedSize(container));
}

// Every symbol with a 9-bit code: canonical placement makes symbol s the code s.
Lengths Flat9() {
  Lengths lengths;
  lengths.fill(9);
  return lengths;
}

// A chain: symbol k has length k + 1 for k < 19 (code: k ones, then a zero); symbol 19 and a
// length-46 reference share length 20 (19 ones and a zero; 20 ones).
Lengths Chain() {
  Lengths lengths{};
  for (int k = 0; k < 20; ++k) lengths[k] = static_cast<std::uint8_t>(k + 1);
  lengths[256 + 46 - 2] = 20;
  return lengths;
}

// Fits only the Flat9 table, where a symbol's code is its own number in 9 bits. Length 4 with d =
// 0 writes symbol 258 and twelve zero bits.
Stream& Reference(Stream& stream, unsigned length, unsigned d) {
  return stream.Put(256 + length - 2, 9).Put(d, 12);
}

TEST(DscContainer, AllLiteralTableOfLengthEightDecodesAsIdentity) {
  Lengths lengths{};
  // 256 codes of 8 bits fill the code space, so the data serves as its own stream. The tree has
  // 256 leaves and 255 inner nodes, 511 together.
  for (int s = 0; s < 256; ++s) lengths[s] = 8;
  Bytes data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<std::uint8_t>(i * 37 + i / 7));
  const Bytes container = MakeContainer(lengths, data, 1000, 1000);

  DscTree tree;
  ASSERT_TRUE(DscBuildTree(container, tree));
  EXPECT_EQ(tree.node_count, 511u);
  EXPECT_EQ(Decode(container), data);
}

TEST(DscContainer, BackReferenceWithDistanceZeroRepeatsTheLastTwoBytes) {
  // Codes by length, then symbol: 'a' = 0, 'b' = 10, length-4 reference = 11.
  Lengths lengths{};
  lengths['a'] = 1;
  lengths['b'] = 2;
  lengths[256 + 4 - 2] = 2;
  Stream stream;
  // The reference overlaps its own output: it copies 4 bytes from 2 back, reading a and b and then
  // the two bytes it has just written.
  stream.Put(0b0, 1).Put(0b10, 2).Put(0b11, 2).Put(0, 12);
  EXPECT_EQ(Decode(MakeContainer(lengths, stream.bytes(), 3, 6)),
            Bytes({'a', 'b', 'a', 'b', 'a', 'b'}));
}

TEST(DscContainer, NoCodesDecodeToNothing) {
  EXPECT_EQ(Decode(MakeContainer(Lengths{}, {}, 0, 0)), Bytes{});
  EXPECT_EQ(Decode(MakeContainer(Flat9(), {}, 0, 0)), Bytes{});
}

TEST(DscContainer, CodesLongerThanTheLookupWalkTheTree) {
  Stream stream;
  Bytes expected;
  for (int k = 0; k < 20; ++k) {
    const unsigned length = k + 1u;
    const std::uint64_t ones = (std::uint64_t{1} << length) - 1;
    // For k = 2, length is 3, ones is 7 and the code is 6, or 110.
    stream.Put(ones - 1, length);
    expected.push_back(static_cast<std::uint8_t>(k));
  }
  // d = 17 reaches 19 back. With bytes 0 to 19 written, the copy starts at 1 and keeps cycling
  // through 1 to 19.
  stream.Put((1u << 20) - 1, 20).Put(17, 12);
  for (int i = 0; i < 46; ++i) expected.push_back(expected[expected.size() - 19]);
  // A short code at the end shows that reading goes on at the right bit. The totals are 20 + 1 + 1
  // = 22 codes and 20 + 46 + 1 = 67 bytes.
  stream.Put(0, 1);
  expected.push_back(0);
  EXPECT_EQ(Decode(MakeContainer(Chain(), stream.bytes(), 22, 67)), expected);
}

TEST(DscContainer, NineBitsDeepSingleCodeFitsTheTreeButTenDoNot) {
  // A lone code still takes both children of each node on the levels down to its depth: 1 + 2 +
  // ... + 512 = 1023 nodes for 9 bits, but 2047 for 10.
  Lengths nine{};
  nine['x'] = 9;
  Stream stream;
  stream.Put(0, 9).Put(0, 9);
  EXPECT_EQ(Decode(MakeContainer(nine, stream.bytes(), 2, 2)), Bytes({'x', 'x'}));

  Lengths ten{};
  ten['x'] = 10;
  DscTree tree;
  EXPECT_FALSE(DscBuildTree(MakeContainer(ten, {}, 0, 0), tree));
}

TEST(DscContainer, DamagedContainersFailCleanly) {
  Lengths single{};
  single['a'] = 1;
  Lengths overfull{};
  overfull[1] = overfull[2] = overfull[3] = 1;
  Lengths literals8{};
  for (int s = 0; s < 256; ++s) literals8[s] = 8;
  Lengths chain_with_hole = Chain();
  chain_with_hole[256 + 46 - 2] = 0;  // 20 ones lead nowhere
  // Nothing ends between depths 1 and 12, so the nodes double at every depth on the way.
  Lengths gapped{};
  gapped['a'] = 1;
  gapped['c'] = 12;

  struct Case {
    std::string name;
    Bytes container;
    std::size_t capacity;
  };
  Stream reference_first;
  Reference(reference_first, 2, 0);
  Stream too_much;
  too_much.Put('a', 9).Put('b', 9).Put('c', 9);
  Stream reference_past_end;
  // Two literals and 4 copied bytes make 6, one more than the decoded size of 5 in this case.
  Reference(reference_past_end.Put('a', 9).Put('b', 9), 4, 0);
  Stream unplaced;
  // 'a' holds the code 0, so the bit 1 leads to a node that no symbol was given.
  unplaced.Put(1, 1);
  Bytes two_literals = {'a', 'b'};
  Bytes wrong_signature = MakeContainer(literals8, two_literals, 2, 2);
  wrong_signature[3] = 'X';
  Bytes short_header = MakeContainer(literals8, {}, 0, 0);
  short_header.pop_back();

  const Case cases[] = {
      {"over-full lengths", MakeContainer(overfull, {0}, 1, 1), 1},
      {"node from an empty table", MakeContainer(Lengths{}, {0}, 1, 1), 1},
      {"stream runs past its data", MakeContainer(literals8, two_literals, 3, 3), 3},
      {"huge code count", MakeContainer(literals8, two_literals, 0xFFFFFFFF, 100), 100},
      {"code ends at an unplaced node", MakeContainer(single, unplaced.bytes(), 1, 1), 1},
      {"reference before the start", MakeContainer(Flat9(), reference_first.bytes(), 1, 2), 2},
      {"output past the decoded size", MakeContainer(Flat9(), too_much.bytes(), 3, 2), 2},
      {"reference past the decoded size", MakeContainer(Flat9(), reference_past_end.bytes(), 3, 5),
       5},
      {"output shorter than the decoded size", MakeContainer(literals8, two_literals, 2, 3), 3},
      {"output buffer below the decoded size", MakeContainer(literals8, two_literals, 2, 2), 1},
      {"long code ends at an unplaced node",
       MakeContainer(chain_with_hole, {0xFF, 0xFF, 0xFF}, 1, 1), 1},
      {"stream runs out inside a long code", MakeContainer(Chain(), {0xFF}, 1, 1), 1},
      {"gapped lengths", MakeContainer(gapped, {0, 0}, 1, 1), 1},
      {"wrong signature", wrong_signature, 2},
      {"header cut short", short_header, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.container, c.capacity), std::nullopt) << c.name;
}

TEST(DscContainer, TablesNeedingMoreThanTheNodeLimitAreRefused) {
  struct Case {
    std::string name;
    Lengths lengths;
  };
  Lengths eleven{};
  eleven[0] = 11;
  Lengths all_nines = Flat9();
  Lengths nine_and_one_more = Flat9();
  // 511 codes of 9 bits leave one of the 512 places at depth 9 open. It becomes an inner node with
  // two children, and 1023 + 2 = 1025.
  nine_and_one_more[511] = 10;
  Case cases[] = {
      {"single code of length 11", eleven},
      {"511 codes of 9 and one of 10 need 1025 nodes", nine_and_one_more},
  };
  for (const Case& c : cases) {
    DscTree tree;
    EXPECT_FALSE(DscBuildTree(MakeContainer(c.lengths, {}, 0, 0), tree)) << c.name;
  }
  DscTree tree;
  ASSERT_TRUE(DscBuildTree(MakeContainer(all_nines, {}, 0, 0), tree));
  EXPECT_EQ(tree.node_count, 1023u);
}

TEST(DscContainer, SignatureNeedsItsNul) {
  // sizeof takes in the terminating NUL, so both replacing and dropping the last byte must fail.
  Bytes bytes(kDscSignature, kDscSignature + sizeof(kDscSignature));
  EXPECT_TRUE(IsDscFormat(bytes));
  bytes.back() = ' ';
  EXPECT_FALSE(IsDscFormat(bytes));
  EXPECT_FALSE(IsDscFormat(Bytes(bytes.begin(), bytes.end() - 1)));
}

TEST(DscContainer, TheLengthTableIsReadThroughTheStoredSeed) {
  Lengths lengths{};
  for (int s = 0; s < 256; ++s) lengths[s] = 8;
  const Bytes data = {1, 2, 3};
  Bytes container = MakeContainer(lengths, data, 3, 3, 1);
  ASSERT_EQ(Decode(container), data);
  WriteU32Le(container.data() + 16, 2);  // the table now descrambles to other lengths
  // A refusal and a wrong result both pass, since the changed lengths may lead to either.
  EXPECT_NE(Decode(container), data);
}

}  // namespace
}  // namespace kve
