#include "foundation/containers/sdc_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "tests/support/sample_data.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Write(const Bytes& source, std::uint32_t seed) {
  Bytes container(SdcContainerBound(source.size()));
  const std::size_t size = WriteSdcContainer(container, source, seed);
  container.resize(size);
  return container;
}

std::optional<Bytes> Read(const Bytes& container, std::size_t capacity) {
  Bytes out(capacity);
  const std::size_t size = ReadSdcContainer(out, container);
  if (size == 0) return std::nullopt;
  out.resize(size);
  return out;
}

// A container around a hand-made payload, scrambled and summed as the writer does.
Bytes Wrap(const Bytes& payload, std::uint32_t uncompressed_size) {
  Bytes container(kSdcHeaderSize + payload.size());
  std::memcpy(container.data(), kSdcMagic, sizeof(kSdcMagic));
  WriteU32Le(container.data() + 20, static_cast<std::uint32_t>(payload.size()));
  WriteU32Le(container.data() + 24, uncompressed_size);
  std::copy(payload.begin(), payload.end(), container.begin() + kSdcHeaderSize);
  EXPECT_TRUE(SdcScramble(container, 321));
  return container;
}

TEST(SdcContainer, RoundTripsDataOfManySizesAndKinds) {
  const std::size_t sizes[] = {1, 2, 3, 16, 17, 18, 127, 128, 129, 2049, 2050, 4100, 70000};
  for (std::size_t size : sizes) {
    const Bytes kinds[] = {testing::RandomBytes(size, 1), testing::MixedSampleData(size, 2),
                           Bytes(size, 0xA5)};
    for (const Bytes& source : kinds) {
      const Bytes container = Write(source, static_cast<std::uint32_t>(size % 1000));
      ASSERT_FALSE(container.empty()) << size;
      EXPECT_LE(container.size(), SdcContainerBound(size));
      EXPECT_EQ(Read(container, size), source) << size;
    }
  }
}

TEST(SdcContainer, EmptySourceGivesTheBareHeaderAndReadsAsZero) {
  const Bytes container = Write({}, 5);
  EXPECT_EQ(container.size(), kSdcHeaderSize);
  EXPECT_TRUE(IsSdcContainer(container));
  Bytes out(16);
  EXPECT_EQ(ReadSdcContainer(out, container), 0u);
}

TEST(SdcContainer, EqualBytesCompressToTwoLiteralsThenDistanceTwoReferences) {
  const Bytes source(300, 'z');
  Bytes payload(SdcCompressBound(source.size()));
  const auto size = SdcCompress(payload, source);
  ASSERT_TRUE(size);
  payload.resize(*size);
  // 2 literals, then 298 = 17 x 17 + 9 bytes of references at distance 2.
  Bytes expected = {0x01, 'z', 'z'};
  for (int i = 0; i < 17; ++i) expected.insert(expected.end(), {0x80 + 15 * 8, 0x00});
  expected.insert(expected.end(), {0x80 + 7 * 8, 0x00});
  EXPECT_EQ(payload, expected);
}

TEST(SdcContainer, LiteralRunsAreCutAt128AndTheFarthestReferenceDecodes) {
  // No two neighbouring bytes repeat, so nothing matches.
  Bytes source;
  for (int i = 0; i < 300; ++i)
    source.push_back(static_cast<std::uint8_t>(i < 256 ? i : 2 * i + 1));
  Bytes payload(SdcCompressBound(source.size()));
  ASSERT_EQ(SdcCompress(payload, source), 303u);
  EXPECT_EQ(payload[0], 127);
  EXPECT_EQ(payload[129], 127);
  EXPECT_EQ(payload[258], 43);

  // 2049 bytes, then a reference of 17 bytes from 2049 back: 0xFF 0xFF.
  Bytes tokens;
  Bytes expected;
  for (int run = 0; run < 17; ++run) {
    const std::size_t count = run < 16 ? 128 : 1;
    tokens.push_back(static_cast<std::uint8_t>(count - 1));
    for (std::size_t i = 0; i < count; ++i) {
      tokens.push_back(static_cast<std::uint8_t>(expected.size() * 7));
      expected.push_back(tokens.back());
    }
  }
  tokens.insert(tokens.end(), {0xFF, 0xFF});
  for (int i = 0; i < 17; ++i) expected.push_back(expected[expected.size() - 2049]);
  Bytes out(expected.size());
  EXPECT_EQ(SdcDecompress(out, tokens), expected.size());
  EXPECT_EQ(out, expected);
}

TEST(SdcContainer, SingleLiteralsBetweenShortReferencesStayWithinTheBound) {
  // "ab", then 254 times a fresh byte followed by "ab": every fresh byte becomes a run of its own
  // and every "ab" a two-byte reference, the most a greedy parse can expand.
  Bytes source = {'a', 'b'};
  for (int i = 0; i < 256; ++i) {
    if (i == 'a' || i == 'b') continue;
    source.insert(source.end(), {static_cast<std::uint8_t>(i), 'a', 'b'});
  }
  Bytes payload(SdcCompressBound(source.size()));
  EXPECT_EQ(SdcCompress(payload, source), 4 + 2 + 253 * 4u);
  EXPECT_EQ(Read(Write(source, 3), source.size()), source);
}

TEST(SdcContainer, AnyMillisecondSeedReadsBackIdentically) {
  const Bytes source = testing::MixedSampleData(200, 3);
  for (std::uint32_t seed = 0; seed < 1000; ++seed) {
    const Bytes container = Write(source, seed);
    ASSERT_EQ(ReadU32Le(container.data() + 16), seed);
    ASSERT_EQ(Read(container, source.size()), source) << seed;
  }
}

TEST(SdcContainer, EveryChangedPayloadByteMakesTheReadFail) {
  const Bytes source = testing::MixedSampleData(600, 4);
  const Bytes container = Write(source, 77);
  for (std::size_t i = kSdcHeaderSize; i < container.size(); ++i) {
    for (int delta : {1, 0x80, 0xFF}) {
      Bytes damaged = container;
      damaged[i] = static_cast<std::uint8_t>(damaged[i] + delta);
      ASSERT_EQ(Read(damaged, source.size()), std::nullopt) << i << " " << delta;
    }
  }
}

TEST(SdcContainer, ContainersWhoseSizesDisagreeAreRefused) {
  const Bytes source = testing::MixedSampleData(1000, 5);
  const Bytes good = Write(source, 12);
  ASSERT_EQ(Read(good, source.size()), source);

  struct Case {
    std::string name;
    Bytes container;
    std::size_t capacity;
  };
  auto with_u32 = [&](std::size_t offset, std::uint32_t value) {
    Bytes changed = good;
    WriteU32Le(changed.data() + offset, value);
    return changed;
  };
  Bytes cut = good;
  cut.pop_back();
  Bytes wrong_magic = good;
  wrong_magic[0] = 'X';
  const auto payload = static_cast<std::uint32_t>(good.size() - kSdcHeaderSize);
  const auto size = static_cast<std::uint32_t>(source.size());
  const Case cases[] = {
      {"container cut short", cut, source.size()},
      {"payload size past the container", with_u32(20, payload + 1), source.size()},
      {"payload size of 4 GiB", with_u32(20, 0xFFFFFFFF), source.size()},
      {"destination below the uncompressed size", good, source.size() - 1},
      {"uncompressed size above the payload's output", with_u32(24, size + 1), source.size() + 1},
      {"uncompressed size below the payload's output", with_u32(24, size - 1), source.size()},
      {"wrong magic", wrong_magic, source.size()},
      {"header only", Bytes(good.begin(), good.begin() + 20), source.size()},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.container, c.capacity), std::nullopt) << c.name;
}

TEST(SdcContainer, HostilePayloadsFailWithinTheirBuffers) {
  struct Case {
    std::string name;
    Bytes payload;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"literal run past the payload", {0x05, 1, 2, 3}, 6},
      {"reference without its second byte", {0x01, 1, 2, 0x80}, 4},
      {"reference before the start", {0x00, 1, 0x80, 0x00}, 3},
      {"reference 2049 back after 2 bytes", {0x01, 1, 2, 0x87, 0xFF}, 4},
      {"literals past the uncompressed size", {0x03, 1, 2, 3, 4}, 3},
      {"reference past the uncompressed size", {0x01, 1, 2, 0xF8, 0x00}, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(Wrap(c.payload, c.size), c.size), std::nullopt) << c.name;
    Bytes out(c.size);
    EXPECT_EQ(SdcDecompress(out, c.payload), std::nullopt) << c.name;
  }
  EXPECT_EQ(Read(Wrap({0x01, 1, 2, 0xF8, 0x00}, 19), 19),
            Bytes({1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}));
}

TEST(SdcContainer, WritingNeedsRoomForThePayloadOnly) {
  const Bytes source = testing::RandomBytes(1000, 6);
  const std::size_t needed = Write(source, 1).size();
  Bytes exact(needed);
  EXPECT_EQ(WriteSdcContainer(exact, source, 1), needed);
  Bytes short_by_one(needed - 1);
  EXPECT_EQ(WriteSdcContainer(short_by_one, source, 1), 0u);
  Bytes tiny(kSdcHeaderSize - 1);
  EXPECT_EQ(WriteSdcContainer(tiny, {}, 1), 0u);
}

TEST(SdcContainer, WritingWithTheClockGivesAMillisecondSeed) {
  const Bytes source = testing::MixedSampleData(100, 7);
  Bytes container(SdcContainerBound(source.size()));
  const std::size_t size = WriteSdcContainer(container, source);
  ASSERT_NE(size, 0u);
  EXPECT_LT(ReadU32Le(container.data() + 16), 1000u);
  container.resize(size);
  EXPECT_EQ(Read(container, source.size()), source);
}

}  // namespace
}  // namespace kve
