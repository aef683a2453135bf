/*
 * Checks DcfsEncode and DcfsDecode, which pack equally sized frames into a container: a header,
 * the first frame as it is, then each later frame as its differences from the one before. Those
 * are alternating runs, a count of unchanged bytes, then a count of changed bytes followed by the
 * bytes themselves, until the counts add up to the frame size. Encode builds containers with the
 * real encoder; Header and Concat build them by hand, so that the decoder can also be given ones
 * the encoder would not write.
 */
#include "foundation/containers/dcfs_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "tests/support/sample_data.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reserves the full bound, then trims to the size the encoder reports. EXPECT is used because
// ASSERT returns without a value and can't be used in a function that returns one.
Bytes Encode(const Bytes& frames, std::uint32_t frame_size, std::uint32_t frame_count) {
  Bytes container(DcfsEncodeBound(frame_size, frame_count));
  std::size_t size = 0;
  EXPECT_EQ(DcfsEncode(container, size, frames, frame_size, frame_count), kResultOk);
  container.resize(size);
  return container;
}

// Puts the frame size at byte 16 and the count at byte 20, both little-endian, after the
// signature. The values are not checked, so tests can pass zero or huge ones.
Bytes Header(std::uint32_t frame_size, std::uint32_t frame_count) {
  Bytes header(kDcfsHeaderSize);
  std::memcpy(header.data(), kDcfsSignature, sizeof(kDcfsSignature));
  WriteU32Le(header.data() + 16, frame_size);
  WriteU32Le(header.data() + 20, frame_count);
  return header;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the runs of frame 1 look like, after the header and frame 0.
Bytes RunsOfSecondFrame(const Bytes& container, std::uint32_t frame_size) {
  // Takes everything up to the end, so it is right for containers of exactly two frames; with
  // more, the runs of later frames would be included.
  return Bytes(container.begin() + kDcfsHeaderSize + frame_size, container.end());
}

TEST(DcfsContainer, SingleFrameIsTheHeaderAndTheRawFrame) {
  const Bytes frame = testing::RandomBytes(37, 1);
  EXPECT_EQ(Encode(frame, 37, 1), Concat(Header(37, 1), frame));
}

TEST(DcfsContainer, RunListsOfTheSecondFrame) {
  struct Case {
    std::string name;
    Bytes first;
    Bytes second;
    Bytes runs;
  };
  const Bytes hundred = testing::RandomBytes(100, 2);
  Bytes first_byte_differs = hundred;
  // Flipping a bit makes the byte differ whatever its random value is.
  first_byte_differs[0] ^= 1;
  Bytes last_byte_differs = hundred;
  last_byte_differs[99] ^= 1;
  Bytes middle_differs = hundred;
  middle_differs[10] ^= 1;
  middle_differs[11] ^= 1;
  const Bytes two_hundred(200, 7);
  // A list starts with the unchanged count, so a change in the first byte needs a leading 0. It
  // ends once the counts reach the frame size: 99 + 1 = 100 needs no closing count. Counts hold 7
  // bits per byte, lowest first, with the top bit set when more follow: 200 = 72 + 1 x 128 gives
  // 0xC8, 0x01.
  const Case cases[] = {
      {"identical frames", hundred, hundred, {0x64}},
      {"first byte differs", hundred, first_byte_differs, {0, 1, first_byte_differs[0], 99}},
      {"last byte differs", hundred, last_byte_differs, {99, 1, last_byte_differs[99]}},
      {"two bytes in the middle differ",
       hundred,
       middle_differs,
       {10, 2, middle_differs[10], middle_differs[11], 88}},
      {"run of 200", two_hundred, two_hundred, {0xC8, 0x01}},
  };
  for (const Case& c : cases) {
    const auto size = static_cast<std::uint32_t>(c.first.size());
    const Bytes container = Encode(Concat(c.first, c.second), size, 2);
    EXPECT_EQ(RunsOfSecondFrame(container, size), c.runs) << c.name;
  }
}

TEST(DcfsContainer, RoundTripsFramesOfManyShapes) {
  // The fixed seed gives the same frames on every run, so a failure can be repeated.
  std::mt19937 random(3);
  // 128 is the first length that needs two bytes as a run count, and 1 leaves no room for a run on
  // either side of a change.
  const std::uint32_t sizes[] = {1, 2, 3, 7, 128, 129, 1000};
  const std::uint32_t counts[] = {1, 2, 3, 17};
  for (std::uint32_t size : sizes) {
    for (std::uint32_t count : counts) {
      // Each frame changes a few scattered bytes and sometimes a long stretch of the one before.
      Bytes frames = testing::RandomBytes(size, size);
      for (std::uint32_t f = 1; f < count; ++f) {
        frames.insert(frames.end(), frames.end() - size, frames.end());
        for (unsigned k = random() % 4; k > 0; --k) frames[frames.size() - 1 - random() % size]++;
        if (random() % 3 == 0) {
          const std::size_t start = random() % size;
          for (std::size_t i = start; i < size; ++i) frames[frames.size() - size + i] ^= 0x5A;
        }
      }
      const Bytes container = Encode(frames, size, count);
      Bytes decoded(frames.size());
      ASSERT_EQ(DcfsDecode(decoded, container), kResultOk) << size << "x" << count;
      EXPECT_EQ(decoded, frames) << size << "x" << count;
    }
  }
}

// Frames that alternate a changed and an unchanged byte cost 3 bytes for every 2, plus the odd
// ends; the bound must hold them with a buffer of exactly its size.
TEST(DcfsContainer, WorstCaseFramesFitTheBound) {
  struct Case {
    std::uint32_t size;
    std::uint32_t count;
    std::size_t expected;
  };
  const Case cases[] = {
      {1, 2, 28},  // 24 + 1 + (0, 1, byte): one more than S x N x 3 / 2 + 24
      {3, 2, 33},  // 24 + 3 + (0, 1, byte, 1, 1, byte)
      {1, 5, 37},
      {200, 9, 2632},  // 24 + 200 + 8 x (1 + 100 x 2 + 100)
  };
  for (const Case& c : cases) {
    Bytes frames(std::size_t{c.size} * c.count);
    for (std::size_t f = 0; f < c.count; ++f) {
      for (std::size_t i = 0; i < c.size; ++i) {
        // Even bytes hold the frame number and so differ from the frame before; odd bytes stay 0.
        // No two neighbouring bytes can share a run.
        frames[f * c.size + i] = static_cast<std::uint8_t>(i % 2 == 0 ? f : 0);
      }
    }
    Bytes container(DcfsEncodeBound(c.size, c.count));
    std::size_t size = 0;
    ASSERT_EQ(DcfsEncode(container, size, frames, c.size, c.count), kResultOk) << c.size;
    EXPECT_EQ(size, c.expected) << c.size << "x" << c.count;
  }
}

TEST(DcfsContainer, EncodingRefusesWhatItCannotDo) {
  const Bytes frames = {1, 2, 3, 4};
  Bytes container(100);
  std::size_t size = 0;
  EXPECT_EQ(DcfsEncode(container, size, frames, 2, 0), kDcfsNoFrames);
  EXPECT_EQ(DcfsEncode(container, size, frames, 0, 2), kDcfsEmptyFrames);
  // Three frames of 2 bytes need 6, and only 4 are given.
  EXPECT_EQ(DcfsEncode(container, size, frames, 2, 3), kDcfsFailed);  // frames too short
  // Both bytes of the second frame differ, so its runs are 0, 2, 3, 4. With 24 + 2 before them
  // that makes 30 bytes, one more than this buffer has.
  Bytes small(24 + 2 + 3);
  EXPECT_EQ(DcfsEncode(small, size, frames, 2, 2), kDcfsFailed);
  // None of the refused calls may report a size.
  EXPECT_EQ(size, 0u);
}

TEST(DcfsContainer, DamagedContainersAreRefusedWithinTheirBuffers) {
  const Bytes frame0 = {1, 2, 3, 4};
  struct Case {
    std::string name;
    Bytes container;
    std::size_t capacity;
    ResultCode expected;
  };
  Bytes wrong_signature = Concat(Header(4, 1), frame0);
  // Changes the last of the 16 signature bytes, so a comparison that stops early would be noticed.
  wrong_signature[15] = '1';
  // For the huge frames, 0xFFFFFFFF x 0xFFFFFFFF is 1 in 32 bits, which would seem to fit the 8
  // bytes, so the product needs 64. The huge run decodes to 0xFFFFFFFF. The list 3, 2 adds up to 5
  // in a frame of 4, the list 0, 4 promises four bytes where two are left, and 0x80 announces
  // another length byte that never comes.
  const Case cases[] = {
      {"wrong signature", wrong_signature, 4, kDcfsWrongSignature},
      {"shorter than the signature", Bytes(kDcfsSignature, kDcfsSignature + 10), 4,
       kDcfsWrongSignature},
      {"header cut short", Bytes(kDcfsSignature, kDcfsSignature + 16), 4, kDcfsBadStructure},
      {"frame size 0", Header(0, 1), 4, kDcfsBadStructure},
      {"frame count 0", Header(4, 0), 4, kDcfsBadStructure},
      {"first frame cut short", Concat(Header(4, 1), {1, 2, 3}), 4, kDcfsBadStructure},
      {"output too small", Concat(Header(4, 2), Concat(frame0, {4})), 7, kDcfsOutputTooSmall},
      {"huge frames", Concat(Header(0xFFFFFFFF, 0xFFFFFFFF), frame0), 8, kDcfsOutputTooSmall},
      {"runs add up to more", Concat(Header(4, 2), Concat(frame0, {3, 2, 9, 9})), 8,
       kDcfsBadStructure},
      {"one run beyond the frame", Concat(Header(4, 2), Concat(frame0, {5})), 8, kDcfsBadStructure},
      {"huge run", Concat(Header(4, 2), Concat(frame0, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F})), 8,
       kDcfsBadStructure},
      {"runs fall short", Concat(Header(4, 2), Concat(frame0, {3})), 8, kDcfsBadStructure},
      {"changed bytes past the end", Concat(Header(4, 2), Concat(frame0, {0, 4, 1, 2})), 8,
       kDcfsBadStructure},
      {"length cut inside", Concat(Header(4, 2), Concat(frame0, {0x80})), 8, kDcfsBadStructure},
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity);
    EXPECT_EQ(DcfsDecode(out, c.container), c.expected) << c.name;
  }
}

TEST(DcfsContainer, ZeroLengthRunsAndExactSumsDecode) {
  // Frame 1: unchanged 0, changed 0, unchanged 2, changed 2.
  const Bytes container = Concat(Header(4, 2), {1, 2, 3, 4, 0, 0, 2, 2, 8, 9});
  // Zero counts are valid and move nothing, and a zero does not end the list; the frame ends when
  // the counts reach 4. The first 2 copies bytes 1 and 2 from frame 0, the second takes 8 and 9
  // from the container.
  Bytes out(8);
  ASSERT_EQ(DcfsDecode(out, container), kResultOk);
  EXPECT_EQ(out, Bytes({1, 2, 3, 4, 1, 2, 8, 9}));
}

}  // namespace
}  // namespace kve
