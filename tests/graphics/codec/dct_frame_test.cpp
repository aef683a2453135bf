// Whole block-transform frames through the engine's encoder and decoder: quality tables, the
// padded geometry, round trips at every depth and size, the alpha section, identical results
// on any number of workers and on both kernel builds, the encoder's self-check and capacity,
// and damaged frames refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "foundation/threads/worker_pool.h"
#include "graphics/codec/dct_kernels.h"
#include "graphics/codec/dct_tables.h"
#include "tests/graphics/codec/codec_test_support.h"

namespace kve {
namespace {

using namespace testing_codec;

TEST(DctFrameTest, QualityTables) {
  YCXJMovie2 context(nullptr);
  struct Case {
    std::uint32_t quality;
    std::uint8_t (*luma)(std::uint32_t i);
  };
  const Case cases[] = {
      {0, [](std::uint32_t) -> std::uint8_t { return 255; }},
      {50, [](std::uint32_t i) { return kStandardLumaTable[i]; }},
      {75, [](std::uint32_t i) { return static_cast<std::uint8_t>(kStandardLumaTable[i] / 2); }},
      {100, [](std::uint32_t) -> std::uint8_t { return 1; }},
      {101, [](std::uint32_t) -> std::uint8_t { return 1; }},
      // 255 - (255 - 16) x 0.5 = 135.5 for the first entry.
      {25,
       [](std::uint32_t i) {
         return static_cast<std::uint8_t>(255 - ((255 - kStandardLumaTable[i]) * 50 + 99) / 100);
       }},
  };
  for (const Case& c : cases) {
    SetDctQuality(context, c.quality);
    for (std::uint32_t i = 0; i < 64; ++i)
      ASSERT_EQ(context.LumaTable()[i], c.luma(i)) << c.quality;
  }
  SetDctQuality(context, 25);
  EXPECT_EQ(context.LumaTable()[0], 135);
  SetDctQuality(context, 50);
  EXPECT_EQ(std::memcmp(context.ChromaTable(), kStandardChromaTable, 64), 0);
  SetDctQuality(context, 75);
  EXPECT_EQ(context.ChromaTable()[63], 49);
  // The encoder multipliers: 1 / (table x s[u] s[v] x 8).
  EXPECT_FLOAT_EQ(
      context.luma_multipliers[9],
      static_cast<float>(1.0 / (context.LumaTable()[9] * kAanScale[1] * kAanScale[1] * 8)));
}

TEST(DctFrameTest, RoundTripsAtEveryDepthAndSize) {
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
  };
  for (std::uint32_t bpp : {1u, 3u, 4u}) {
    for (const Size size : {Size{1, 1}, Size{9, 9}, Size{20, 10}, Size{16, 16}, Size{33, 7}}) {
      const tools::MoviePicture picture = Gradient(size.width, size.height, bpp);
      const Bytes frame = Encode(picture, 100);
      const TestImage decoded = Decode(frame, FrameHeader(size.width, size.height, bpp * 8), 100);
      const Difference d = Compare(picture, decoded);
      EXPECT_LE(d.colour, 6) << bpp << " " << size.width << "x" << size.height;
      EXPECT_TRUE(d.alpha_exact) << bpp << " " << size.width << "x" << size.height;
      EXPECT_TRUE(decoded.PaddingIntact());
      // At quality 75 a picture that fills its blocks (whose gradients wrap round into sharp
      // edges) stays close on the whole; alpha is exact at any quality.
      const Difference d75 = Compare(
          picture, Decode(Encode(picture, 75), FrameHeader(size.width, size.height, bpp * 8), 75));
      if (size.width == 16) {
        EXPECT_LE(d75.mean, 6.0) << bpp;
      }
      EXPECT_TRUE(d75.alpha_exact);
    }
  }
}

TEST(DctFrameTest, FullHdPictureRoundTrips) {
  DCDstrbtdPrcssng pool(4);
  const tools::MoviePicture picture = Gradient(1920, 1080, 4);
  const Bytes frame = Encode(picture, 100, &pool);
  const TestImage decoded = Decode(frame, FrameHeader(1920, 1080, 32), 100, nullptr, &pool);
  const Difference d = Compare(picture, decoded);
  EXPECT_LE(d.colour, 6);
  EXPECT_TRUE(d.alpha_exact);
}

TEST(DctFrameTest, PaddedGeometryAndVisiblePixels) {
  // A 10 x 10 source is coded as 16 x 16 with zero pixels outside.
  const tools::MoviePicture picture = Gradient(10, 10, 3);
  const Bytes frame = Encode(picture, 100);
  const FrameParts parts = Parse(frame, 2);
  EXPECT_EQ(parts.offsets[0], parts.counts_size + 8);  // two rows of blocks, no alpha offset
  // Every block coded: a map byte of two bits and 2 x 64 x 3 coefficients.
  EXPECT_EQ(frame[parts.offsets[0]], 0x03);
  std::uint32_t coefficients = 0;
  ReadLeb128(std::span(frame).subspan(parts.offsets[0] + 1), coefficients);
  EXPECT_EQ(coefficients, 2u * 64 * 3);
  const TestImage padded = Decode(frame, FrameHeader(16, 16, 24), 100);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      if (x < 10 && y < 10) continue;
      const std::uint32_t pixel = padded.Get(x, y);
      for (int c = 0; c < 3; ++c) EXPECT_LE(pixel >> (8 * c) & 0xFF, 4u) << x << "," << y;
    }
  }
  EXPECT_LE(Compare(picture, padded).colour, 6);

  // A 9 x 9 frame writes only its 9 x 9 pixels, into a larger target too.
  const tools::MoviePicture small = Gradient(9, 9, 4);
  const TestImage wide =
      Decode(Encode(small, 90), FrameHeader(9, 9, 32), 90, nullptr, nullptr, 0x5A5A5A5A, 12, 11);
  for (std::uint32_t y = 0; y < 11; ++y) {
    for (std::uint32_t x = 0; x < 12; ++x) {
      if (x >= 9 || y >= 9) {
        EXPECT_EQ(wide.Get(x, y), 0x5A5A5A5Au) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(wide.PaddingIntact());
}

TEST(DctFrameTest, UniformGreyCodesDcValuesAndEndsOfBlockOnly) {
  tools::MoviePicture grey{24, 16, 3, Bytes(24 * 16 * 3, 90)};
  const Bytes frame = Encode(grey, 75);
  const FrameParts parts = Parse(frame, 2);
  for (std::uint32_t s = 1; s < kAcSymbols; ++s) EXPECT_EQ(parts.counts.ac[s], 0u) << s;
  // 2 rows x 3 blocks x 3 planes, each ending at once.
  EXPECT_EQ(parts.counts.ac[kEndOfBlock], 18u);
  const TestImage decoded = Decode(frame, FrameHeader(24, 16, 24), 75);
  EXPECT_LE(Compare(grey, decoded).colour, 1);
}

TEST(DctFrameTest, AlphaSectionOfFourByteSourcesOnly) {
  // Three bytes per pixel: no alpha offset, no alpha section, and alpha 0 in the target.
  const Bytes colour = Encode(Gradient(8, 8, 3), 50);
  const FrameParts parts = Parse(colour, 1);
  EXPECT_EQ(parts.offsets[0], parts.counts_size + 4);
  const TestImage decoded = Decode(colour, FrameHeader(8, 8, 24), 50);
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(decoded.Get(x, 3) >> 24, 0u);

  // One alpha value throughout: mode 1, a literal and then copies.
  tools::MoviePicture flat = Gradient(16, 16, 4);
  for (std::size_t i = 3; i < flat.pixels.size(); i += 4) flat.pixels[i] = 0xC8;
  const Bytes frame = Encode(flat, 50);
  const FrameParts alpha_parts = Parse(frame, 3);
  const std::uint8_t* section = frame.data() + alpha_parts.offsets[2];
  EXPECT_EQ(ReadU32Le(section), 1u);
  EXPECT_EQ(frame.size() - alpha_parts.offsets[2], 4u + 6u);
  EXPECT_EQ(section[4], 0x06);
  EXPECT_EQ(section[5], 0xC8);
  EXPECT_TRUE(Compare(flat, Decode(frame, FrameHeader(16, 16, 32), 50)).alpha_exact);
}

TEST(DctFrameTest, WorkersAndKernelBuildsGiveTheSameResults) {
  DCDstrbtdPrcssng one(1);
  DCDstrbtdPrcssng many(6);
  // Odd sizes: partial blocks at every row end and in the last row of blocks.
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytes_per_pixel;
  };
  for (const Case& c : {Case{70, 45, 4}, Case{70, 45, 3}, Case{9, 17, 3}, Case{9, 17, 1},
                        Case{33, 8, 4}, Case{16, 16, 3}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bytes_per_pixel);
    const tools::MoviePicture picture = Gradient(c.width, c.height, c.bytes_per_pixel);
    const Bytes frame = Encode(picture, 80, &one);
    EXPECT_EQ(Encode(picture, 80, &many), frame);
    EXPECT_EQ(Encode(picture, 80), frame);
    const ZelHeader header = FrameHeader(c.width, c.height, c.bytes_per_pixel * 8);
    const TestImage a = Decode(frame, header, 80, nullptr, &one);
    const TestImage b = Decode(frame, header, 80, nullptr, &many);
    EXPECT_EQ(a.bytes, b.bytes);

    const std::uint32_t saved = CodecGetCpuLevel();
    CodecSetCpuLevel(0);
    const Bytes scalar_frame = Encode(picture, 80, &many);
    const TestImage scalar = Decode(frame, header, 80, nullptr, &many);
    CodecSetCpuLevel(2);
    const TestImage vector = Decode(frame, header, 80, nullptr, &many);
    CodecSetCpuLevel(saved);
    EXPECT_EQ(scalar_frame, frame);
    EXPECT_EQ(scalar.bytes, vector.bytes);
    EXPECT_EQ(scalar.bytes, a.bytes);
  }
}

// The seam's corruption: the first byte of row 0's streams, or the literal of the alpha payload.
std::size_t corrupt_at = 0;
void Corrupt(std::span<std::uint8_t> frame) { frame[corrupt_at] ^= 0xFF; }

TEST(DctFrameTest, SelfCheckCatchesCorruptionAndCapacityIsKept) {
  const tools::MoviePicture picture = Gradient(16, 8, 4);
  const Bytes good = Encode(picture, 60);
  const FrameParts parts = Parse(good, 2);
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, 60);
  Bytes out(good.size());
  for (const std::size_t at :
       {std::size_t{parts.offsets[0]} + 1 + 2, std::size_t{parts.offsets[1]} + 4 + 1}) {
    corrupt_at = at;
    SetDctFrameCheckSeam(Corrupt);
    std::size_t size = out.size();
    EXPECT_EQ(EncodeDctFrame(context, out.data(), &size, picture.Source()), kDctCheckFailed) << at;
    SetDctFrameCheckSeam(nullptr);
  }

  // One byte short: nothing written, the needed length told.
  Bytes small(good.size() - 1, 0xAB);
  std::size_t size = small.size();
  EXPECT_EQ(EncodeDctFrame(context, small.data(), &size, picture.Source()), kDctDamaged);
  EXPECT_EQ(size, good.size());
  EXPECT_EQ(small, Bytes(good.size() - 1, 0xAB));
  size = out.size();
  EXPECT_EQ(EncodeDctFrame(context, out.data(), &size, picture.Source()), kDctOk);
  EXPECT_EQ(out, good);

  // Pictures the encoder cannot take.
  for (const DctSourcePicture source :
       {DctSourcePicture{out.data(), 4, 0, 1, 4}, DctSourcePicture{out.data(), 4, 1, 1, 2},
        DctSourcePicture{nullptr, 4, 1, 1, 4}}) {
    size = out.size();
    EXPECT_EQ(EncodeDctFrame(context, out.data(), &size, source), kDctDamaged);
  }
}

TEST(DctFrameTest, DamagedFramesAreRefused) {
  const tools::MoviePicture picture = Gradient(24, 16, 4);
  const Bytes frame = Encode(picture, 70);
  const ZelHeader header = FrameHeader(24, 16, 32);
  const FrameParts parts = Parse(frame, 3);
  std::uint32_t result = 0;

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"cut in the counts", [](Bytes& f) { f.resize(100); }},
      {"cut in the offset table", [&](Bytes& f) { f.resize(parts.counts_size + 5); }},
      {"row offset past the end",
       [&](Bytes& f) { WriteU32Le(f.data() + parts.counts_size, 0xFFFFFF); }},
      // Found by fuzzing: the first row's data would reach to the second row's offset.
      {"a middle row offset past the end",
       [&](Bytes& f) { WriteU32Le(f.data() + parts.counts_size + 4, 0xFFFFFF); }},
      {"rows out of order",
       [&](Bytes& f) { WriteU32Le(f.data() + parts.counts_size + 4, parts.offsets[0]); }},
      {"coefficient count not of the block map", [&](Bytes& f) { f[parts.offsets[0]] = 0x01; }},
      {"alpha mode 3", [&](Bytes& f) { WriteU32Le(f.data() + parts.offsets[2], 3); }},
      {"alpha payload cut", [&](Bytes& f) { f.resize(f.size() - 1); }},
      {"row streams cut", [&](Bytes& f) { f.erase(f.begin() + parts.offsets[1] - 1); }},
  };
  for (const Case& c : cases) {
    Bytes damaged = frame;
    c.damage(damaged);
    Decode(damaged, header, 70, &result);
    EXPECT_EQ(result, kDctDamaged) << c.what;
  }
  // Headers and targets that cannot hold the picture.
  ZelHeader other = header;
  other.version = 0x10002;
  Decode(frame, other, 70, &result);
  EXPECT_EQ(result, kDctDamaged);
  other = header;
  other.bits_per_pixel = 16;
  Decode(frame, other, 70, &result);
  EXPECT_EQ(result, kDctDamaged);
  Decode(frame, header, 70, &result, nullptr, 0, 23, 16);
  EXPECT_EQ(result, kDctDamaged);
}

TEST(DctFrameTest, RandomDamageNeverReadsOrWritesOutside) {
  const tools::MoviePicture picture = Gradient(20, 12, 4);
  const Bytes frame = Encode(picture, 70);
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = frame;
    for (int i = 0; i < 3; ++i)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    std::uint32_t result = 0;
    const TestImage decoded = Decode(damaged, FrameHeader(20, 12, 32), 70, &result);
    EXPECT_TRUE(result == kDctOk || result == kDctDamaged) << result;
    EXPECT_TRUE(decoded.PaddingIntact());
  }
}

}  // namespace
}  // namespace kve
