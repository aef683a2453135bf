// Compose operations: hand-computed pixels for the cases that pin each formula down, the
// dispatcher's result codes and clipping, and randomised comparisons of the SSE2, AVX2 and
// AVX-512 kernels with the scalar ones over many widths, levels and format pairs.
#include "graphics/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/compose_kernels.h"
#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::FillRandom;
using testing_images::TestImage;

// The vector builds this machine runs.
std::vector<ComposeKernelKind> VectorKinds() {
  std::vector<ComposeKernelKind> kinds;
  for (ComposeKernelKind kind :
       {ComposeKernelKind::kSse2, ComposeKernelKind::kAvx2, ComposeKernelKind::kAvx512}) {
    // Relies on the enumerators rising with the processor's abilities: a machine whose best build
    // is AVX2 also gets SSE2 but not AVX-512. A new kind has to be placed in that order and added
    // to the list above.
    if (kind <= BestComposeKernelKind()) kinds.push_back(kind);
  }
  return kinds;
}

std::vector<ComposeKernelKind> AllKinds() {
  std::vector<ComposeKernelKind> kinds = VectorKinds();
  // The scalar build comes first, so a wrong expected value shows in its name before those of the
  // vector builds.
  kinds.insert(kinds.begin(), ComposeKernelKind::kScalar);
  return kinds;
}

const char* KindName(ComposeKernelKind kind) {
  switch (kind) {
    case ComposeKernelKind::kScalar:
      return "scalar";
    case ComposeKernelKind::kSse2:
      return "SSE2";
    case ComposeKernelKind::kAvx2:
      return "AVX2";
    case ComposeKernelKind::kAvx512:
      return "AVX-512";
  }
  return "?";
}

class ComposeTest : public ::testing::Test {
 protected:
  // Runs before each test, because many of them call RunComposeKernels directly and need the
  // tables ready by then.
  void SetUp() override { BuildImageTables(); }
};

// The destination format comes before the source format, but the source pixel before the
// destination pixel. All are plain 32-bit numbers, so a swapped pair compiles. Formats are 0 for
// 16-bit, 1 for 24-bit, 2 for 32-bit and 3 for 8-bit pixels.
struct PixelCase {
  std::uint32_t op, level, destination_format, source_format;
  std::uint32_t source, destination, expected;
};

TEST_F(ComposeTest, HandComputedPixels) {
  // In the third row, alpha 128 over 255 moves red from 30 towards 50 to 40, green from 20 towards
  // 100 to 60 and blue from 10 towards 200 to 105: 0x283C69, with the destination's fourth byte
  // 0x77 kept. In the multiply rows 200 x 255 / 256 = 199.2 gives 199, so white does not leave the
  // destination quite unchanged, and 200 x 128 / 256 gives 100.
  const PixelCase cases[] = {
      // Draw 32 onto 24: alpha 254 replaces the colour, 1 leaves it, 128 goes halfway down.
      {0, 0, 1, 2, 0xFE102030, 0x77AABBCC, 0x77102030},
      {0, 0, 1, 2, 0x01102030, 0x77AABBCC, 0x77AABBCC},
      {0, 0, 1, 2, 0x803264C8, 0x771E140A, 0x77283C69},
      // Draw 32 onto 32: (alpha 128, red 200) over (alpha 0, red 50).
      {0, 0, 2, 2, 0x80C80000, 0x00320000, 0x80C80000},
      {0, 0, 2, 2, 0x00C80000, 0x12320000, 0x12320000},
      {0, 0, 2, 2, 0xFF010203, 0x80320000, 0xFF010203},
      {0, 0, 2, 1, 0x00010203, 0x12345678, 0xFF010203},
      // 16-bit: the value 0 is transparent.
      {0, 0, 0, 0, 0x0000, 0x1234, 0x1234},
      {0, 0, 0, 0, 0x0421, 0x1234, 0x0421},
      // Draw with transparency: 256 draws nothing.
      {1, 256, 1, 2, 0xFF102030, 0x00AABBCC, 0x00AABBCC},
      {32, 128, 1, 1, 0x00000000, 0x00FEFEFE, 0x007F7F7F},
      // Add on 24-bit pixels: 200 + 100 saturates; a black source changes nothing.
      {2, 256, 1, 1, 0x00640000, 0x00C80000, 0x00FF0000},
      {2, 256, 1, 1, 0xFF000000, 0x00C81020, 0x00C81020},
      {2, 256, 2, 1, 0x00010000, 0xF0000000, 0xFF010000},
      {33, 0, 1, 1, 0x00640000, 0x00C80000, 0x00FF0000},
      // Subtract only takes a 32-bit source.
      {3, 256, 1, 1, 0x00FFFFFF, 0x00808080, 0x00808080},
      {3, 256, 1, 2, 0xFF404040, 0x00808080, 0x00414141},
      // Multiply.
      {4, 256, 1, 1, 0x000000FF, 0x000000C8, 0x000000C7},
      {4, 256, 1, 1, 0x00000000, 0x000000C8, 0x00000000},
      {4, 256, 3, 3, 128, 200, 100},
      // Fade to black: 256 clears, 0 is a plain copy.
      {5, 256, 1, 1, 0x12FFFFFF, 0x34808080, 0x00000000},
      {5, 0, 1, 1, 0x12345678, 0x00808080, 0x12345678},
      {192, 128, 1, 1, 0x00FF8040, 0x00000000, 0x007F4020},
      // Punch out: level 0 only clears fully opaque source positions.
      {64, 0, 2, 2, 0xFF000000, 0x12345678, 0x00000000},
      {64, 0, 2, 2, 0xFE000000, 0x12345678, 0x12345678},
      {64, 1, 1, 2, 0x01000000, 0x12345678, 0x00000000},
      {64, 0, 2, 1, 0x00000001, 0x12345678, 0x00000000},
      {64, 0, 0, 0, 0x0001, 0x1234, 0x0000},
      {65, 0, 3, 3, 0x00, 0x77, 0x00},
      // Copy with conversion.
      {128, 0, 1, 2, 0x80FF0000, 0x12345678, 0x007F0000},
      {128, 0, 2, 1, 0x00123456, 0x00000000, 0xFF123456},
      // Mix weighs the destination; alpha is mixed too.
      {240, 128, 2, 2, 0x00000000, 0xFEFEFEFE, 0x7F7F7F7F},
      {240, 256, 2, 2, 0x00000000, 0xFEFEFEFE, 0xFEFEFEFE},
      // Channel view at levels 4 and above is a draw.
      {255, 4, 1, 2, 0xFF102030, 0x00AABBCC, 0x00102030},
  };
  for (const PixelCase& c : cases) {
    // Each kernel gets fresh images, since it writes into the destination. A width of 1 leaves no
    // whole vector group, so these cases pin down how each build treats single pixels.
    for (ComposeKernelKind kind : AllKinds()) {
      TestImage destination(1, 1, c.destination_format);
      TestImage source(1, 1, c.source_format);
      destination.Set(0, 0, c.destination);
      source.Set(0, 0, c.source);
      RunComposeKernels(kind, destination.view, source.view, c.op, c.level, 0);
      EXPECT_EQ(destination.Get(0), c.expected)
          << "op " << c.op << " level " << c.level << " pair " << c.source_format << "->"
          << c.destination_format << " " << KindName(kind);
    }
    TestImage destination(1, 1, c.destination_format);
    TestImage source(1, 1, c.source_format);
    destination.Set(0, 0, c.destination);
    source.Set(0, 0, c.source);
    // The same pixel once more through the dispatcher, which must accept the operation and level
    // and arrive at the same result as the direct calls.
    EXPECT_EQ(ComposeBitmap(destination.view, source.view, c.op, c.level, true), kImageOk);
    EXPECT_EQ(destination.Get(0), c.expected) << "ComposeBitmap op " << c.op;
  }
}

TEST_F(ComposeTest, TransparencyZeroIsDrawAndThirtyThreeIsAddReversed) {
  std::mt19937 random(7);
  TestImage source(37, 5, kPixel32);
  TestImage start(37, 5, kPixel24);
  FillRandom(&source, &random);
  FillRandom(&start, &random);
  const struct {
    std::uint32_t op, level, same_op, same_level;
  } pairs[] = {{1, 0, 0, 0}, {33, 0, 2, 256}, {35, 56, 4, 200}, {240, 0, 128, 0}, {192, 0, 128, 0}};
  // Operations 33 and 35 count the level from the other end: 33 at 0 is 2 at 256, and 35 at 56 is
  // 4 at 256 - 56 = 200. Mix (240) and fade (192) at level 0 both come down to the plain copy,
  // 128.
  for (const auto& p : pairs) {
    TestImage a = start;
    TestImage b = start;
    ComposeBitmap(a.view, source.view, p.op, p.level, false);
    ComposeBitmap(b.view, source.view, p.same_op, p.same_level, false);
    EXPECT_EQ(a.bytes, b.bytes) << "op " << p.op;
  }
}

TEST_F(ComposeTest, AdditiveAlphaSwitchAddsPairPartners) {
  TestImage destination(3, 1, kPixel32);
  TestImage source(3, 1, kPixel32);
  for (std::uint32_t x = 0; x < 3; ++x) destination.Set(x, 0, 0x10101010);
  source.Set(0, 0, 0x00101010);  // invisible, but its partner is visible
  source.Set(1, 0, 0xFF000000);
  source.Set(2, 0, 0x00101010);  // the odd last pixel is tested alone
  // With the switch on, pixels are tested in pairs. Pixel 0 has alpha 0, but its partner is
  // visible, so it is added as well: 0x10 + 0x10 = 0x20 in each colour. Pixel 2 has no partner and
  // stays as it is.
  SetImageOpParameter(kAdditiveAlphaParameter, 1);
  for (ComposeKernelKind kind : AllKinds()) {
    TestImage out = destination;
    RunComposeKernels(kind, out.view, source.view, 2, 256, 0);
    EXPECT_EQ(out.Get(0), 0x10202020u);
    EXPECT_EQ(out.Get(1), 0xFF101010u);
    EXPECT_EQ(out.Get(2), 0x10101010u);
  }
  // The parameter is global, so it has to go back to 0 for the tests that follow. It also shows
  // the other behaviour: pixel 0 is now judged by its own alpha and is left out.
  SetImageOpParameter(kAdditiveAlphaParameter, 0);
  TestImage out = destination;
  RunComposeKernels(BestComposeKernelKind(), out.view, source.view, 2, 256, 0);
  EXPECT_EQ(out.Get(0), 0x10101010u);
  EXPECT_EQ(out.Get(1), 0xFF101010u);  // alpha: 16 + (255 x 128) >> 7 saturates
}

TEST_F(ComposeTest, DispatcherCodes) {
  TestImage rgb(4, 4, kPixel24);
  TestImage argb(4, 4, kPixel32);
  TestImage hi(4, 4, kPixel555);
  TestImage mask(4, 4, kPixel8);
  EXPECT_EQ(ComposeBitmap(rgb.view, hi.view, 0, 0, false), kImagePairNotAllowed);
  EXPECT_EQ(ComposeBitmap(mask.view, rgb.view, 0, 0, false), kImagePairNotAllowed);
  // These three calls fix the order of the checks. A pair that is not allowed is reported although
  // level and operation are wrong too, a level above 256 comes before an unknown operation, and
  // the operation comes last.
  EXPECT_EQ(ComposeBitmap(rgb.view, hi.view, 300, 300, false), kImagePairNotAllowed);
  EXPECT_EQ(ComposeBitmap(rgb.view, argb.view, 300, 257, false), kImageLevelTooHigh);
  EXPECT_EQ(ComposeBitmap(rgb.view, argb.view, 300, 0, false), kImageUnknownOperation);
  // Numbers from the gaps between the known operations, mostly their edges: 66 and 127, for
  // example, lie just after 65 and just before 128.
  for (std::uint32_t op : {10u, 31u, 40u, 63u, 66u, 127u, 129u, 191u, 194u, 239u, 241u, 254u}) {
    EXPECT_EQ(ComposeBitmap(rgb.view, argb.view, op, 0, false), kImageUnknownOperation) << op;
  }
  // 8-bit onto 24-bit is allowed but has no kernel: every operation draws nothing.
  FillImageRect(mask.view, nullptr, 0x80);
  const TestImage before = rgb;
  for (std::uint32_t op : {0u, 1u, 2u, 3u, 4u, 5u, 64u, 128u, 240u}) {
    EXPECT_EQ(ComposeBitmap(rgb.view, mask.view, op, 100, false), kImageOk);
  }
  EXPECT_EQ(rgb.bytes, before.bytes);
  // Equal formats without colour channels are copied as they are.
  TestImage vectors(3, 2, kPixelVectorDistance);
  TestImage vectors_out(3, 2, kPixelVectorDistance);
  for (std::size_t i = 0; i < vectors.bytes.size(); ++i)
    vectors.bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(ComposeBitmap(vectors_out.view, vectors.view, 128, 0, false), kImageOk);
  EXPECT_EQ(std::memcmp(vectors_out.view.pixels, vectors.view.pixels, 18), 0);
  EXPECT_EQ(ComposeBitmap(vectors_out.view, vectors.view, 0, 0, false), kImageOk);
  // The destination format is the first argument: 8-bit pixels accept a 32-bit source, which has
  // alpha, but not a 24-bit one.
  EXPECT_TRUE(CanComposePair(3, 2));
  EXPECT_FALSE(CanComposePair(3, 1));
  EXPECT_TRUE(CanComposePair(4, 4));
  EXPECT_FALSE(CanComposePair(7, 7));
  EXPECT_FALSE(CanComposePair(0, 2));
}

TEST_F(ComposeTest, SmallerDestinationIsNeverWrittenPast) {
  TestImage destination(3, 2, kPixel24);
  TestImage source(8, 8, kPixel32);
  std::mt19937 random(3);
  FillRandom(&source, &random);
  EXPECT_EQ(ComposeBitmap(destination.view, source.view, 0, 0, false), kImageOk);
  EXPECT_EQ(ComposeBitmap(destination.view, source.view, 65, 0, false), kImageOk);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t i = 0; i < TestImage::kPadding; ++i) {
      // A 24-bit pixel takes four bytes in memory, so three pixels end at byte 12 and the row's
      // padding follows. It must still hold the fill byte 0x5A after drawing from a source wider
      // and higher than the destination.
      EXPECT_EQ(destination.view.Row(y)[12 + i], 0x5A);
    }
  }
  ImageDescriptor null_pixels = source.view;
  null_pixels.pixels = nullptr;
  // An image without pixels is accepted and draws nothing; it is not reported as an error.
  EXPECT_EQ(ComposeBitmap(destination.view, null_pixels, 0, 0, true), kImageOk);
}

TEST_F(ComposeTest, ComposeAtClips) {
  TestImage source(5, 4, kPixel24);
  for (std::uint32_t y = 0; y < 4; ++y) {
    // Each source pixel holds its own position, row in the high digit and column in the low one,
    // so a result tells where it came from.
    for (std::uint32_t x = 0; x < 5; ++x) source.Set(x, y, 0x10 * y + x);
  }
  struct Case {
    std::int32_t x, y;
    std::uint32_t result;
  };
  // The near misses touch the edge exactly: -5 is minus the source's width and 6 the destination's
  // width. The INT32 extremes would overflow if a position and a size were added in 32 bits.
  // Result 4 reports that nothing overlaps.
  const Case misses[] = {{-5, 0, 4},        {6, 0, 4},         {0, -4, 4},
                         {0, 6, 4},         {INT32_MAX, 0, 4}, {INT32_MIN, INT32_MIN, 4},
                         {0, INT32_MAX, 4}, {-5, -4, 4}};
  for (const Case& c : misses) {
    TestImage destination(6, 6, kPixel24);
    const TestImage before = destination;
    EXPECT_EQ(ComposeAt(destination.view, c.x, c.y, source.view, 128, 0), c.result);
    EXPECT_EQ(destination.bytes, before.bytes);
  }
  TestImage destination(6, 6, kPixel24);
  // At (-3, 4) just source columns 3 and 4 of rows 0 and 1 are inside, and they land on columns 0
  // and 1 of rows 4 and 5. So (1, 5) gets source (4, 1), which is 0x14, while (2, 4) and (0, 3),
  // right beside the placed area, keep the fill.
  EXPECT_EQ(ComposeAt(destination.view, -3, 4, source.view, 128, 0), kImageOk);
  EXPECT_EQ(destination.Get(0, 4), 0x03u);  // source column 3 lands on column 0
  EXPECT_EQ(destination.Get(1, 5), 0x14u);
  EXPECT_EQ(destination.Get(2, 4), 0x5A5A5A5Au);
  EXPECT_EQ(destination.Get(0, 3), 0x5A5A5A5Au);
  EXPECT_EQ(ComposeAt(destination.view, 0, 0, source.view, 0, 257), kImageLevelTooHigh);
}

// Random placements, sizes (zero included), operations, levels and pairs: nothing is written
// outside the destination's rows (the sanitizer build also catches stray reads).
TEST_F(ComposeTest, RandomPlacementsStayInsideTheDestination) {
  std::mt19937 random(31);
  std::uniform_int_distribution<int> size(0, 9);
  // Wider than the largest image, so that placements on all sides miss altogether as well as
  // overlap partly.
  std::uniform_int_distribution<int> place(-12, 12);
  const std::uint32_t ops[] = {0, 1, 2, 3, 4, 5, 64, 65, 128, 240, 255, 300};
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t dst_format = random() % 4;
    const std::uint32_t src_format = random() % 4;
    TestImage destination(size(random), size(random), dst_format);
    TestImage source(size(random), size(random), src_format);
    FillRandom(&source, &random);
    const std::vector<std::uint8_t> before = destination.bytes;
    const std::int32_t x = place(random);
    const std::int32_t y = place(random);
    const std::uint32_t op = ops[random() % std::size(ops)];
    // Levels go up to 257 and the operations include 300, so refused calls are mixed in; these
    // must not write outside the area either.
    const std::uint32_t result = ComposeAt(destination.view, x, y, source.view, op, random() % 258);
    EXPECT_LE(result, 4u);
    // Every byte outside the placed area, row padding included, is as it was.
    const std::uint32_t bpp = destination.view.bytes_per_pixel;
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Signed 64-bit values, because x and y can be negative: compared as unsigned numbers, a
      // negative position would turn into a huge one. Padding bytes get a column at or beyond the
      // width and so count as outside.
      const std::int64_t row = static_cast<std::int64_t>(i / destination.view.pitch);
      const std::int64_t column = static_cast<std::int64_t>(i % destination.view.pitch) / bpp;
      const bool inside = column < destination.view.width && column >= x &&
                          column < x + static_cast<std::int64_t>(source.view.width) && row >= y &&
                          row < y + static_cast<std::int64_t>(source.view.height);
      if (!inside) {
        ASSERT_EQ(destination.bytes[i], before[i]) << round;
      }
    }
  }
}

TEST_F(ComposeTest, CrossFade) {
  TestImage a(2, 1, kPixel24);
  TestImage b(2, 1, kPixel24);
  a.Set(0, 0, 0x00000000);
  b.Set(0, 0, 0x000000FF);
  a.Set(1, 0, 0x000000FF);
  b.Set(1, 0, 0x00000000);
  TestImage out(2, 1, kPixel24);
  EXPECT_EQ(CrossFadeImages(out.view, a.view, b.view, 128, false), kImageOk);
  // Level 128 of 256 lies halfway from the first image to the second: 255 x 128 / 256 = 127.5,
  // rounded down to 0x7F.
  EXPECT_EQ(out.Get(0), 0x7Fu);
  EXPECT_EQ(CrossFadeImages(out.view, a.view, b.view, 1, false), kImageOk);
  EXPECT_EQ(out.Get(1), 0xFEu);  // floor of -255 / 256

  TestImage pa(1, 1, kPixel32);
  TestImage pb(1, 1, kPixel32);
  pa.Set(0, 0, 0xFFC8C8C8);
  pb.Set(0, 0, 0x00000000);
  TestImage pout(1, 1, kPixel32);
  EXPECT_EQ(CrossFadeImages(pout.view, pa.view, pb.view, 128, false), kImageOk);
  // Colours are weighted by alpha. The second image is fully transparent, so its black adds
  // nothing and the colour stays 0xC8; the alpha alone falls from 255 to 127.
  EXPECT_EQ(pout.Get(0), 0x7FC8C8C8u);
  // With alpha 0 on both sides there is no weight to divide by. The result then takes the second
  // image's colour whole, not a mean of the two.
  pb.Set(0, 0, 0x00102030);
  pa.Set(0, 0, 0x00405060);
  EXPECT_EQ(CrossFadeImages(pout.view, pa.view, pb.view, 128, false), kImageOk);
  EXPECT_EQ(pout.Get(0), 0x00102030u);  // both transparent: t = 0

  TestImage mask(1, 1, kPixel8);
  // The destination's format is tested before anything else here: three equal 8-bit images are
  // still refused. Then both sources must have the destination's format, and the level may not
  // pass 256.
  EXPECT_EQ(CrossFadeImages(mask.view, mask.view, mask.view, 0, false), kImageDestinationFormat);
  EXPECT_EQ(CrossFadeImages(pout.view, a.view, pb.view, 0, false), kImageFormatsDiffer);
  EXPECT_EQ(CrossFadeImages(out.view, pa.view, pb.view, 0, false), kImageFormatsDiffer);
  EXPECT_EQ(CrossFadeImages(out.view, a.view, b.view, 257, false), kImageLevelTooHigh);
}

TEST_F(ComposeTest, CrossFadeKernelsAgreeAndMayWriteIntoA) {
  std::mt19937 random(11);
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    for (std::uint32_t width : {1u, 2u, 3u, 9u, 32u, 33u}) {
      for (std::uint32_t level : {0u, 1u, 127u, 128u, 255u, 256u}) {
        TestImage a(width, 3, format);
        TestImage b(width, 3, format);
        FillRandom(&a, &random);
        FillRandom(&b, &random);
        TestImage scalar = a;
        // Starts as a copy of the first image and is passed both as destination and as first
        // source, so a kernel that reads a pixel after writing it would differ from the scalar
        // run, which reads an untouched image.
        TestImage in_place = a;
        RunCrossFadeKernel(ComposeKernelKind::kScalar, scalar.view, a.view, b.view, level);
        RunCrossFadeKernel(ComposeKernelKind::kSse2, in_place.view, in_place.view, b.view, level);
        EXPECT_EQ(scalar.bytes, in_place.bytes) << format << " " << width << " " << level;
      }
    }
  }
}

TEST_F(ComposeTest, FusedCrossFadeEqualsTwoSteps) {
  std::mt19937 random(5);
  for (std::uint32_t width : {1u, 7u, 300u, 513u}) {
    for (std::uint32_t fade : {0u, 77u, 256u}) {
      for (std::uint32_t level : {0u, 1u, 130u, 255u, 256u}) {
        TestImage a(width, 2, kPixel32);
        TestImage b(width, 2, kPixel32);
        TestImage destination(width, 2, kPixel24);
        FillRandom(&a, &random);
        FillRandom(&b, &random);
        FillRandom(&destination, &random);
        // Has to be copied before ComposeBitmap draws onto destination; both ways must start from
        // the same background.
        TestImage fused = destination;
        TestImage temporary(width, 2, kPixel32);
        ASSERT_EQ(CrossFadeImages(temporary.view, a.view, b.view, fade, false), kImageOk);
        // Operation 1 is drawing with transparency, so the single call must equal a cross-fade
        // into a 32-bit image followed by this draw, rounding of the first step included.
        ASSERT_EQ(ComposeBitmap(destination.view, temporary.view, 1, level, false), kImageOk);
        ASSERT_EQ(ComposeCrossFade(fused.view, a.view, b.view, fade, level), kImageOk);
        EXPECT_EQ(fused.bytes, destination.bytes) << width << " " << fade << " " << level;
      }
    }
  }
  TestImage rgb(1, 1, kPixel24);
  TestImage argb(1, 1, kPixel32);
  // The combined call exists for a 24-bit destination and two 32-bit sources; each other mixture
  // tried here is refused with its own code.
  EXPECT_EQ(ComposeCrossFade(argb.view, argb.view, argb.view, 0, 0), kImageDestinationFormat);
  EXPECT_EQ(ComposeCrossFade(rgb.view, rgb.view, argb.view, 0, 0), kImageFormatsDiffer);
  EXPECT_EQ(ComposeCrossFade(rgb.view, argb.view, argb.view, 0, 257), kImageLevelTooHigh);
}

// A registered kernel is a plain function without a context argument, so what RecordingKernel sees
// can reach the test only through these globals.
std::uint32_t registered_level = 0;
int registered_calls = 0;
void RecordingKernel(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t level,
                     std::uint32_t) {
  registered_level = level;
  ++registered_calls;
}

TEST_F(ComposeTest, RegisteredKernelsOfOtherOperations) {
  TestImage rgb(2, 2, kPixel24);
  TestImage argb(2, 2, kPixel32);
  // Op 7 has no kernel for 24-bit sources: the pair draws nothing.
  const TestImage before = rgb;
  EXPECT_EQ(ComposeBitmap(rgb.view, rgb.view, 7, 100, false), kImageOk);
  EXPECT_EQ(rgb.bytes, before.bytes);
  // Neither of these places is open to registering, and a refusal returns false. The place used
  // next has no kernel of its own.
  EXPECT_FALSE(RegisterComposeKernel(2, 1, 2, RecordingKernel));
  EXPECT_FALSE(RegisterComposeKernel(6, 4, 2, RecordingKernel));
  // 32 onto 32 bits is a pair that op 6 leaves open.
  ASSERT_TRUE(RegisterComposeKernel(6, 2, 2, RecordingKernel));
  registered_calls = 0;
  EXPECT_EQ(ComposeBitmap(argb.view, argb.view, 36, 56, false), kImageOk);
  EXPECT_EQ(registered_calls, 1);
  // Operation 36 reaches the kernel of operation 6 with the level turned round, 256 - 56 = 200.
  // Called as 6, the level arrives unchanged.
  EXPECT_EQ(registered_level, 200u);
  EXPECT_EQ(ComposeBitmap(argb.view, argb.view, 6, 56, false), kImageOk);
  EXPECT_EQ(registered_level, 56u);
  EXPECT_EQ(ComposeBitmap(argb.view, rgb.view, 6, 56, false), kImageOk);
  EXPECT_EQ(registered_calls, 2);  // not for 24 onto 32
  // Registrations outlast the test, so the place is emptied again; otherwise operation 6 would go
  // on calling RecordingKernel in later tests.
  RegisterComposeKernel(6, 2, 2, nullptr);
}

// Drawing with transparency from 32-bit onto 24-bit pixels has a second loop that fetches ahead;
// both loops give the scalar kernel's pixels.
TEST_F(ComposeTest, PrefetchLoopGivesTheSamePixels) {
  std::mt19937 random(99);
  for (std::uint32_t family : {6u, 15u}) {
    // The processor family given here decides which of the two loops the SSE2 build takes,
    // whatever the real processor is, so one machine covers both. The setting is global and goes
    // back to zeros after the loops.
    SetKernelCpuInfo(0, family);
    for (std::uint32_t width : {1u, 15u, 16u, 17u, 33u, 100u, 257u}) {
      for (std::uint32_t level : {1u, 100u, 255u}) {
        TestImage source(width, 2, kPixel32);
        TestImage destination(width, 2, kPixel24);
        FillRandom(&source, &random);
        FillRandom(&destination, &random);
        TestImage scalar = destination;
        RunComposeKernels(ComposeKernelKind::kScalar, scalar.view, source.view, 1, level, 0);
        RunComposeKernels(ComposeKernelKind::kSse2, destination.view, source.view, 1, level, 0);
        EXPECT_EQ(scalar.bytes, destination.bytes) << family << " " << width << " " << level;
      }
    }
  }
  SetKernelCpuInfo(0, 0);
}

// Every operation, pair and a spread of levels and widths: the vector kernels give the bytes
// of the scalar kernels, padding included.
TEST_F(ComposeTest, VectorKernelsMatchScalar) {
  std::mt19937 random(2024);
  const std::uint32_t ops[] = {0, 1, 2, 3, 4, 5, 32, 33, 34, 35, 64, 65, 128, 192, 240, 255};
  const std::uint32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 64, 65};
  std::uniform_int_distribution<std::uint32_t> any_level(0, 256);
  for (std::uint32_t additive = 0; additive < 2; ++additive) {
    SetImageOpParameter(kAdditiveAlphaParameter, additive);
    for (std::uint32_t op : ops) {
      for (std::uint32_t dst_format = 0; dst_format < 4; ++dst_format) {
        for (std::uint32_t src_format = 0; src_format < 4; ++src_format) {
          if (!CanComposePair(dst_format, src_format)) continue;
          // The eleven fixed levels cover both ends, the middle and the small values that the
          // channel view (255) treats apart from 4 upwards. The twelfth is drawn from the seeded
          // generator, so a failing run can be repeated.
          for (std::uint32_t level :
               {0u, 1u, 2u, 3u, 4u, 127u, 128u, 129u, 254u, 255u, 256u, any_level(random)}) {
            // One width is drawn for each level instead of trying all thirteen; over the many
            // combinations each width is met often, at a fraction of the time.
            const std::uint32_t width = widths[random() % std::size(widths)];
            TestImage source(width, 3, src_format);
            TestImage destination(width, 3, dst_format);
            FillRandom(&source, &random);
            FillRandom(&destination, &random);
            TestImage scalar = destination;
            RunComposeKernels(ComposeKernelKind::kScalar, scalar.view, source.view, op, level, 0);
            for (ComposeKernelKind kind : VectorKinds()) {
              TestImage vector = destination;
              RunComposeKernels(kind, vector.view, source.view, op, level, 0);
              ASSERT_EQ(scalar.bytes, vector.bytes)
                  << "op " << op << " level " << level << " pair " << src_format << "->"
                  << dst_format << " width " << width << " additive " << additive << " "
                  << KindName(kind);
            }
          }
        }
      }
    }
  }
  // Back to the default, since the loop ends with the switch on and the parameter is shared by all
  // tests.
  SetImageOpParameter(kAdditiveAlphaParameter, 0);
}

// Runs of transparent, opaque and translucent source pixels of every length around a vector
// step, onto opaque and translucent destinations: the shortcuts for whole groups of transparent
// or opaque pixels give what the formulas give.
TEST_F(ComposeTest, RunsOfTransparentAndOpaquePixelsMatchScalar) {
  std::mt19937 random(31);
  std::uniform_int_distribution<std::uint32_t> length(1, 40);
  for (std::uint32_t dst_format : {kPixel24, kPixel32}) {
    for (bool opaque_destination : {true, false}) {
      for (std::uint32_t op : {0u, 1u, 128u}) {
        for (std::uint32_t width : {7u, 8u, 9u, 61u, 200u}) {
          TestImage source(width, 4, kPixel32);
          TestImage destination(width, 4, dst_format);
          FillRandom(&destination, &random);
          for (std::uint32_t y = 0; y < 4; ++y) {
            // This loop has no step of its own: the inner one moves x to the end of the run. A run
            // is at least one pixel long, so it always advances, and the last run is cut at the
            // row's end.
            for (std::uint32_t x = 0; x < width;) {
              const std::uint32_t kind = random() % 3;
              const std::uint32_t end = std::min(width, x + length(random));
              for (; x < end; ++x) {
                const std::uint32_t colour = random() & 0x00FFFFFF;
                // Kind 2 draws from the full range, so a translucent run may contain a few pixels
                // of alpha 0 or 255, which break up a group in the middle.
                const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() & 0xFF;
                source.Set(x, y, colour | alpha << 24);
                // Setting the alpha bits makes a difference for 32-bit destinations; with 24-bit
                // ones it merely changes the fourth byte, which must come out the same in all
                // builds.
                if (opaque_destination) destination.Set(x, y, destination.Get(x, y) | 0xFF000000);
              }
            }
          }
          TestImage scalar = destination;
          RunComposeKernels(ComposeKernelKind::kScalar, scalar.view, source.view, op, 100, 0);
          for (ComposeKernelKind kind : VectorKinds()) {
            TestImage vector = destination;
            RunComposeKernels(kind, vector.view, source.view, op, 100, 0);
            ASSERT_EQ(scalar.bytes, vector.bytes)
                << "op " << op << " onto " << dst_format << (opaque_destination ? " opaque" : "")
                << " width " << width << " " << KindName(kind);
          }
        }
      }
    }
  }
}

// Drawing 32-bit pixels over 32-bit ones, plainly and at transparency levels, for every pair of
// source and destination alpha, and for every source alpha over opaque destinations: the vector
// builds find the weights without dividing in integers and must still give the formula's bytes.
TEST_F(ComposeTest, EveryPairOfAlphasDrawsAsTheFormulaSays) {
  std::mt19937 random(77);
  TestImage source(256, 256, kPixel32);
  TestImage destination(256, 256, kPixel32);
  TestImage opaque(256, 256, kPixel32);
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      // The row number is the source's alpha and the column number the destination's, so the 256 x
      // 256 pixels hold each of the 65536 pairs once. In opaque the destination's alpha is 255
      // throughout.
      source.Set(x, y, (random() & 0x00FFFFFF) | y << 24);
      destination.Set(x, y, (random() & 0x00FFFFFF) | x << 24);
      opaque.Set(x, y, random() | 0xFF000000);
    }
  }
  struct Operation {
    std::uint32_t op, level;
  };
  std::vector<Operation> operations = {{0, 0}};
  // Levels 1 to 255 of drawing with transparency. Level 0 is the plain draw already in the list,
  // and 256 draws nothing, so neither would add a case.
  for (std::uint32_t level = 1; level < 256; ++level) operations.push_back({1, level});
  for (const Operation& operation : operations) {
    for (const TestImage* start : {&destination, &opaque}) {
      TestImage scalar = *start;
      RunComposeKernels(ComposeKernelKind::kScalar, scalar.view, source.view, operation.op,
                        operation.level, 0);
      for (ComposeKernelKind kind : VectorKinds()) {
        TestImage vector = *start;
        RunComposeKernels(kind, vector.view, source.view, operation.op, operation.level, 0);
        ASSERT_EQ(scalar.bytes, vector.bytes)
            << KindName(kind) << " op " << operation.op << " level " << operation.level
            << (start == &opaque ? " onto opaque" : "");
      }
    }
  }
}

// Each wide build on its own, for every pair of source and destination alpha laid out one pair
// after another in rows whose widths leave every length of last group (1 to 15 pixels beyond
// the sixteen-pixel steps, 1 to 7 beyond the eight-pixel ones), onto 32- and 24-bit
// destinations, plainly, at transparency levels and copied: the lanes beyond a row are neither
// drawn from nor written. A build this machine does not run is skipped.
class WideBuildTest : public ComposeTest,
                      public ::testing::WithParamInterface<ComposeKernelKind> {};

TEST_P(WideBuildTest, EveryPairOfAlphasAtEveryRowEnd) {
  const ComposeKernelKind kind = GetParam();
  // The suite is instantiated for both wide builds on every machine, so the choice has to be made
  // at run time: calling a build the processor lacks would end the process with an illegal
  // instruction.
  if (kind > BestComposeKernelKind()) {
    GTEST_SKIP() << "the machine does not run " << KindName(kind);
  }
  std::mt19937 random(5);
  for (std::uint32_t width = 241; width <= 256; ++width) {
    // Rounded up so that all 65536 pairs fit. At width 241 there are 272 rows, or 65552 pixels,
    // and the last 16 begin the pairs again; at width 256 it comes out even.
    const std::uint32_t height = (65536 + width - 1) / width;
    for (std::uint32_t dst_format : {kPixel32, kPixel24}) {
      TestImage source(width, height, kPixel32);
      TestImage destination(width, height, dst_format);
      for (std::uint32_t i = 0; i < width * height; ++i) {
        const std::uint32_t pair = i % 65536;
        // The pair number's high byte is the source alpha and its low byte the destination alpha:
        // pair 0x80FF is source 128 over destination 255. As the width changes, the same pair
        // moves to other lanes and row ends.
        source.Set(i % width, i / width, (random() & 0x00FFFFFF) | (pair >> 8) << 24);
        destination.Set(i % width, i / width, (random() & 0x00FFFFFF) | (pair & 0xFF) << 24);
      }
      for (std::uint32_t op : {0u, 1u, 128u}) {
        for (std::uint32_t level : {1u, 77u, 128u, 255u}) {
          // Only operation 1 is tried at several levels; drawing and copying run once, at level 1.
          if (op != 1 && level != 1) continue;
          TestImage scalar = destination;
          TestImage wide = destination;
          RunComposeKernels(ComposeKernelKind::kScalar, scalar.view, source.view, op, level, 0);
          RunComposeKernels(kind, wide.view, source.view, op, level, 0);
          ASSERT_EQ(scalar.bytes, wide.bytes)
              << "op " << op << " level " << level << " onto " << dst_format << " width " << width
              << " " << KindName(kind);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, WideBuildTest,
                         ::testing::Values(ComposeKernelKind::kAvx2, ComposeKernelKind::kAvx512),
                         [](const ::testing::TestParamInfo<ComposeKernelKind>& info) {
                           // Test names may hold only letters, digits and underscores, so the text
                           // of KindName, with its hyphen in AVX-512, cannot be used here.
                           return std::string(info.param == ComposeKernelKind::kAvx2 ? "Avx2"
                                                                                     : "Avx512");
                         });

}  // namespace
}  // namespace kve
