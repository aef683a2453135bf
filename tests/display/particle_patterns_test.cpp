// The engine-wide particle patterns: the codes of every pattern operation, the size levels their
// images are scaled to, and the random numbers the particles draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/particles/particle_patterns.h"
#include "display/particles/particle_random.h"
#include "foundation/numeric/thread_random.h"
#include "graphics/resampling/centred_stretch.h"
#include "tests/display/particle_test_support.h"

namespace kve {
namespace {

using testing::ParticleFrames;

// Drives the engine-wide pattern tables through the functions that fill them and reads the result
// back through GetParticlePatterns, mostly as return codes, frame counts and scaled images. The
// tables outlive a single test, so the fixture empties them before and after each one. Scaled
// levels are checked by size and, for two of them, byte by byte against a source frame or a
// separately made stretch. The last test needs no tables: it compares the particles' random
// numbers with a second generator started from the same seed.
class ParticlePatternsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildWeightTable();
    testing::ClearParticlePatterns();
  }
  void TearDown() override { testing::ClearParticlePatterns(); }
};

// The cases share the tables and run in order. The first leaves two frames in snow pattern 3,
// which the release checks after the loop rely on; the refused cases with a valid kind and pattern
// use patterns 4 to 7, still empty, so their frame count stays 0.
TEST_F(ParticlePatternsTest, ImageOperationsAnswerEveryCode) {
  ParticleFrames two(4, 4, kPixel32, {0xFF0000FF, 0xFF00FF00});
  ParticleFrames other_size(5, 4, kPixel32, {0xFF0000FF});
  ParticleFrames grey(4, 4, kPixel8, {0x80});
  ParticleFrames many(2, 2, kPixel24, std::vector<std::uint32_t>(33, 0x123456));
  // Both frames are kPixel32 and differ only in width, 4 against 5, so nothing but the size check
  // can refuse them.
  std::vector<ImageDescriptor> mixed = {two.frames()[0], other_size.frames()[0]};
  // Same 4 by 4 size as the first set, so that only the format differs in the mixed pair.
  ParticleFrames twenty_four(4, 4, kPixel24, {0x123456});
  std::vector<ImageDescriptor> mixed_format = {two.frames()[0], twenty_four.frames()[0]};
  const std::span<const ImageDescriptor> none;
  struct Case {
    std::string name;
    std::uint32_t kind;
    std::uint32_t pattern;
    std::span<const ImageDescriptor> images;
    std::uint32_t code;
    // Compared only when kind and pattern name a real record; in the other rows the value is not
    // read.
    std::uint32_t frames_after;
  };
  const Case cases[] = {
      {"snow", 0, 3, two.frames(), 0, 2},
      {"firefly", 1, 63, two.frames(), 0, 2},
      {"kind 2", 2, 3, two.frames(), kParticleBadKind, 0},
      {"kind -1", 0xFFFFFFFF, 3, two.frames(), kParticleBadKind, 0},
      {"pattern 64", 0, 64, two.frames(), kParticleBadPattern, 0},
      {"33 frames", 0, 4, many.frames(), kParticleBadImageCount, 0},
      {"8-bit frame", 0, 5, grey.frames(), kParticleUnfitImage, 0},
      {"frames of two sizes", 0, 6, mixed, kParticleUnfitImage, 0},
      {"frames of two formats", 0, 7, mixed_format, kParticleUnfitImage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetParticleImages(c.kind, c.pattern, c.images, 0x10000, 0), c.code);
    // Pattern 64 is past the last accepted index, and a kind other than 0 would be read from the
    // firefly table, so refused kinds and patterns must not reach the lookup.
    if (c.pattern < 64 && c.kind < 2) {
      const ParticlePatternTables& t = GetParticlePatterns();
      const ParticleImageRecord& record =
          c.kind == 0 ? t.snow_images[c.pattern] : t.firefly_images[c.pattern];
      EXPECT_EQ(record.frame_count(), c.frames_after);
    }
  }
  // A refusal keeps the record; no images release it.
  EXPECT_EQ(SetParticleImages(0, 3, many.frames(), 0, 0), kParticleBadImageCount);
  EXPECT_EQ(GetParticlePatterns().snow_images[3].frame_count(), 2u);
  EXPECT_EQ(SetParticleImages(0, 3, none, 0, 0), 0u);
  EXPECT_EQ(GetParticlePatterns().snow_images[3].frame_count(), 0u);
  EXPECT_EQ(GetParticlePatterns().snow_images[3].Image(0, 0), nullptr);

  // Second images: firefly only, checked before anything is built.
  EXPECT_EQ(SetFireflySecondImages(0, 1, two.frames(), 0, 0, 100), kParticleBadKind);
  EXPECT_EQ(SetFireflySecondImages(1, 64, two.frames(), 0, 0, 100), kParticleBadPattern);
  EXPECT_EQ(SetFireflySecondImages(1, 1, many.frames(), 0, 0, 100), kParticleBadImageCount);
  EXPECT_EQ(SetFireflySecondImages(1, 1, grey.frames(), 0, 0, 100), kParticleUnfitImage);
  // None of the four refusals above may leave a trace, so the level still has its cleared value of
  // 0.
  EXPECT_EQ(GetParticlePatterns().second_levels[1], 0u);
  // A level can only be changed once the pattern has second images; the same call succeeds below,
  // after they are set.
  EXPECT_EQ(SetParticleSecondImageLevel(1, 1, 50), kParticleNoSecondImages);
  EXPECT_EQ(SetFireflySecondImages(1, 1, two.frames(), 0, 0, 100), 0u);
  EXPECT_EQ(GetParticlePatterns().second_levels[1], 100u);
  EXPECT_EQ(SetParticleSecondImageLevel(0, 1, 50), kParticleBadKind);
  EXPECT_EQ(SetParticleSecondImageLevel(1, 64, 50), kParticleBadPattern);
  EXPECT_EQ(SetParticleSecondImageLevel(1, 1, 50), 0u);
  EXPECT_EQ(GetParticlePatterns().second_levels[1], 50u);

  const std::array<std::int32_t, 10> snow{};
  const std::array<std::int32_t, 17> firefly{};
  // 63 is the last pattern and 64 the first refused; 0xFFFFFFFF below stands for an index of -1
  // passed as unsigned.
  EXPECT_TRUE(SetSnowPattern(63, snow));
  EXPECT_FALSE(SetSnowPattern(64, snow));
  EXPECT_TRUE(SetFireflyPattern(0, firefly));
  EXPECT_FALSE(SetFireflyPattern(0xFFFFFFFF, firefly));
  EXPECT_EQ(GetParticlePatterns().fireflies[0].fade_in, 1);  // 0 is stored as 1
}

TEST_F(ParticlePatternsTest, LevelsScaleEveryFrameByTheirShare) {
  ParticleFrames frames(20, 12, kPixel32, {0xFFFF0000, 0x8000FF00});
  ASSERT_EQ(SetParticleImages(0, 0, frames.frames(), 0, 0), 0u);
  const ParticleImageRecord& record = GetParticlePatterns().snow_images[0];
  struct Case {
    std::uint32_t level;
    std::uint32_t width;  // 0: empty
    std::uint32_t height;
  };
  // A level keeps (32 - level) / 32 of each side, rounded down. Level 1 gives 20 * 31 / 32 = 19
  // and 12 * 31 / 32 = 11; level 30 gives 1 by 0.
  for (const Case& c : {Case{0, 20, 12}, Case{1, 19, 11}, Case{16, 10, 6}, Case{24, 5, 3},
                        Case{30, 1, 0}, Case{31, 0, 0}, Case{32, 0, 0}}) {
    SCOPED_TRACE(c.level);
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
      const ImageDescriptor* image = record.Image(c.level, frame);
      // Goes by the height, because at level 30 one pixel of width is left while the height has
      // already rounded to 0, and such an image is absent.
      if (c.height == 0) {
        EXPECT_EQ(image, nullptr);
        continue;
      }
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
      EXPECT_EQ(image->format, kPixel32);
    }
  }
  EXPECT_EQ(record.Image(0, 2), nullptr);
  // Level 0 is the frame itself; level 16 the filtered stretch at half the size.
  for (std::uint32_t y = 0; y < 12; ++y) {
    // Compares row by row and only the 20 pixels of 4 bytes, so the distance between rows does not
    // matter.
    EXPECT_EQ(std::memcmp(record.Image(0, 1)->Row(y), frames.frames()[1].Row(y), 20 * 4), 0);
  }
  ImageDescriptor half;
  ASSERT_NE(AllocImage(&half, 10, 6, kPixel32), 0u);
  ClearRect(half, nullptr);
  // 0x8000 is one half with 16 fraction bits, which turns 20 by 12 into the 10 by 6 of level 16.
  StretchCentredFiltered(half, frames.frames()[0], 0x8000, 0x8000);
  for (std::uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(std::memcmp(record.Image(16, 0)->Row(y), half.Row(y), 10 * 4), 0);
  }
  FreeImage(&half);
}

TEST(ParticleRandomTest, DrawsTwoFifteenBitNumbersOfTheThreadsSequence) {
  platform::RandomSequence reference(77);
  ThreadRandomSequence().Seed(77);
  // The first draw forms the high part and the second the low 15 bits, and the remainder by n + 1
  // makes n itself reachable. With n at 1 << 40 the 30-bit value passes through unchanged.
  for (std::int64_t n : {1LL, 99LL, 1LL << 40}) {
    const std::int64_t r1 = reference.Next();
    const std::int64_t r2 = reference.Next();
    EXPECT_EQ(RandomUpTo(n), ((r1 << 15) | r2) % (n + 1)) << n;
  }
  // A limit of zero or less must answer 0 without drawing, or every later number of the sequence
  // would shift.
  const std::uint32_t state = ThreadRandomSequence().state();
  EXPECT_EQ(RandomUpTo(-5), 0);
  EXPECT_EQ(RandomUpTo(0), 0);
  EXPECT_EQ(ThreadRandomSequence().state(), state);
  ThreadRandomSequence().Seed(77);
  reference.Seed(77);
  const std::int64_t r = (std::int64_t{reference.Next()} << 15) | reference.Next();
  // r % 21 runs from 0 to 20, so the result lies between 990 and 1010 with both ends included.
  EXPECT_EQ(RandomAround(1000, 10), 1000 + r % 21 - 10);
}

}  // namespace
}  // namespace kve
