// Every body of the bitmap instructions names a missing bitmap by its own code, and a body that
// makes a destination makes none when a source, mask or map is missing, or when the destination's
// number is the source's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/copy_bodies.h"
#include "graphics/bodies/distance_maps.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/height_field_maps.h"
#include "graphics/bodies/mask_bodies.h"
#include "graphics/bodies/mono_text.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/bodies/text_bodies.h"
#include "graphics/bodies/vector_maps.h"
#include "tests/graphics/bodies/body_test_support.h"

namespace kve {
namespace {

// SetUp makes numbers 1 to 5 afresh for each test, so a row can pass a bitmap that exists in every
// place but the one under test. The format decides which rows can use a number: a map body given a
// bitmap of the wrong format must answer differently from one given no bitmap at all.
constexpr std::uint32_t kSource = 1;       // 32-bit, 8 x 8
constexpr std::uint32_t kDestination = 2;  // 32-bit, 8 x 8
constexpr std::uint32_t kMask = 3;         // 8-bit, 8 x 8
constexpr std::uint32_t kVectorMap = 4;    // format 4, 8 x 8
constexpr std::uint32_t kDistanceMap = 5;  // format 6, 8 x 8
constexpr std::uint32_t kMissing = 100;    // never made
// Nothing puts a bitmap here before the table runs, so finding one here after a call means that a
// body made its destination in spite of the missing input. Many rows share the number, so a bitmap
// left behind by one row would make the later rows fail as well; the first failure is the one to
// look at.
constexpr std::uint32_t kNew = 99;         // where creating bodies would put their destination
// Marks a row that has no destination slot to look at. It must stay different from every number a
// row gives as stays_empty, or the loop would skip that row's check.
constexpr std::uint32_t kNothing = 0xFFFFFFFF;

// Puts the same five bitmaps in the table before each test. GoogleTest builds a new fixture object
// for every TEST_F, so the tests don't depend on which of them runs first.
class MissingBitmapTest : public testing::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    // In an 8 x 8 bitmap x + 8 * y takes each value from 0 to 63 once, so no two pixels get the
    // same value. The lowest byte runs from 0x10 to 0x4F and never carries into the next one.
    // Pixel (5, 6) gives 5 + 48 = 53, which is 0x35, so its value is 0x80402045.
    const auto pattern = [](std::uint32_t x, std::uint32_t y) { return 0x80402010u + x + 8 * y; };
    Make(kSource, 8, 8, kPixel32, pattern);
    Make(kDestination, 8, 8, kPixel32, pattern);
    Make(kMask, 8, 8, kPixel8, pattern);
    // The two maps get no pattern, because the rows that use them look only at result codes and
    // not at map contents.
    Make(kVectorMap, 8, 8, kPixelVector);
    Make(kDistanceMap, 8, 8, kPixelVectorDistance);
  }
};

// One row of a table. The last member has a default, so a row that makes no destination can leave
// it out and end with the code.
struct Case {
  std::string body;
  // Building the table only stores the call; the body runs when the loop invokes it. Lambdas that
  // capture by reference must therefore be run while the test's local variables still exist, which
  // holds here because table and loop are in the same function.
  std::function<std::uint32_t()> call;
  std::uint32_t code;
  // Given without flag bits: the clearing row of CopyBitmapRange passes kNew | 0x80000000 to the
  // body, but the slot to look at is still 99.
  std::uint32_t stays_empty = kNothing;  // a destination that must not have been made
};

// Builds a table of calls, runs them in order on one set of bitmaps and compares each result with
// the code written in its row. The codes are written out because the bodies don't share one
// numbering: a missing source is 0x8000000A for MirrorBitmap, 9 for CreateGrayBitmap and 2 for
// DuplicateBitmap, while FreeBitmap answers 0.
TEST_F(MissingBitmapTest, EveryBodyNamesTheMissingBitmap) {
  // A marker that is neither 0 nor a likely size, so that a write by EncodeBitmap shows up in the
  // check after the loop.
  std::uint32_t size = 7;
  // Only gives several rows a valid place for output. Its value is not checked, so it doesn't
  // matter that those rows share it.
  std::int32_t out = 0;
  std::uint32_t value = 0;
  ImageDescriptor descriptor;
  // A const object without an initializer compiles only if its class sets its own starting values,
  // so this line and the next rely on both types doing that.
  const StyledTextLayout layout;
  const QuadTransform transform;
  const std::int32_t draw_offset[2] = {0, 0};
  // Where a body takes several bitmaps, each has its own row with the others present, so the code
  // can only stand for the missing one. The format rows pass a bitmap that exists:
  // GenerateLensVectorMap expects 0x80000001 for number 100, but 0x80000003 for the format 6 map.
  // Only lambdas that use local variables capture; the constants need no capture.
  const Case cases[] = {
      // The first group of bodies: status codes.
      {"EncodeBitmap", [&] { return EncodeBitmap(nullptr, 0, &size, kMissing, 0, 0); }, 0x8000000A},
      {"MirrorBitmap", [] { return MirrorBitmap(kNew, kMissing, 0); }, 0x8000000A, kNew},
      {"ApplyToneCurveEffect",
       [] { return ApplyToneCurveEffect(kNew, kMissing, 0, 0, 1, 0, 8, 0); }, 0x8000000A, kNew},
      {"FitBitmapKeepingAspect destination",
       [] { return FitBitmapKeepingAspect(kMissing, kSource); }, 0x80000009},
      {"FitBitmapKeepingAspect source",
       [] { return FitBitmapKeepingAspect(kDestination, kMissing); }, 0x8000000A},
      {"CreateHalfSizeBitmap", [] { return CreateHalfSizeBitmap(kNew, kMissing); }, 0x8000000A,
       kNew},
      {"DrawBitmap3D destination", [&] { return DrawBitmap3D(kMissing, kSource, transform, 0, 0); },
       0x80000009},
      {"DrawBitmap3D source", [&] { return DrawBitmap3D(kDestination, kMissing, transform, 0, 0); },
       0x8000000A},
      {"GenerateVibrationMap", [] { return GenerateVibrationMap(kMissing, 0); }, 0x80000001},
      {"GenerateVibrationMap format", [] { return GenerateVibrationMap(kVectorMap, 0); },
       0x80000003},
      {"GenerateRippleDistanceMap", [] { return GenerateRippleDistanceMap(kMissing, 0, 0, 0, 4); },
       0x80000001},
      {"GenerateRippleDistanceMap format",
       [] { return GenerateRippleDistanceMap(kSource, 0, 0, 0, 4); }, 0x80000003},
      {"GenerateLensVectorMap", [] { return GenerateLensVectorMap(kMissing, 0, 0, 4, 4, 1); },
       0x80000001},
      {"GenerateLensVectorMap format",
       [] { return GenerateLensVectorMap(kDistanceMap, 0, 0, 4, 4, 1); }, 0x80000003},
      {"GenerateWaveVectorMap", [] { return GenerateWaveVectorMap(kMissing, 4, 0, 1, 4, 0, 1); },
       0x80000001},
      {"GenerateCurvatureVectorMap",
       [] { return GenerateCurvatureVectorMap(kMissing, 4, 4, 1, 4); }, 0x80000001},
      {"GenerateCurvatureVectorMap format",
       [] { return GenerateCurvatureVectorMap(kMask, 4, 4, 1, 4); }, 0x80000003},
      {"GenerateBendVectorMap", [] { return GenerateBendVectorMap(kMissing, 4, 4, 1, 4); },
       0x80000001},
      {"GeneratePolarVectorMap", [] { return GeneratePolarVectorMap(kMissing, 4, 4, 1, 4); },
       0x80000001},
      {"GenerateRippleVectorMap", [] { return GenerateRippleVectorMap(kMissing, 4, 4, 4, 0, 1); },
       0x80000001},
      {"GenerateRandomVectorMap", [] { return GenerateRandomVectorMap(kMissing, 3); }, 0x80000001},
      {"GenerateStretchVectorMap", [] { return GenerateStretchVectorMap(kMissing, 0, 0, 4, 4); },
       0x80000001},
      {"GenerateStretchVectorMap format",
       [] { return GenerateStretchVectorMap(kSource, 0, 0, 4, 4); }, 0x80000003},
      {"CreateOutlineBitmap", [] { return CreateOutlineBitmap(kNew, kMissing, 1); }, 0x8000000A,
       kNew},
      {"CreateScreenMaskBitmap source",
       [] { return CreateScreenMaskBitmap(kNew, 0, 0, kMissing, kNoMaskBitmap, 0); }, 0x8000000A,
       kNew},
      {"CreateScreenMaskBitmap mask",
       [] { return CreateScreenMaskBitmap(kNew, 0, 0, kSource, kMissing, 0); }, 0x8000000B, kNew},
      {"InvertGrayBitmap", [] { return InvertGrayBitmap(kMissing); }, 11},
      {"CreateGrayBitmap", [] { return CreateGrayBitmap(kNew, kMissing); }, 9, kNew},
      // Text bodies.
      {"DrawStyledTextToBitmap",
       [&] { return DrawStyledTextToBitmap(kMissing, &out, "a", 0, 16, 100, 0, layout); },
       0x80000004},
      {"DrawTextToBitmap",
       [&] { return DrawTextToBitmap(kMissing, 0, 0, "a", 0, 16, 100, 0, false, 0, &out); },
       0x80000004},
      {"DrawWrappedTextToBitmap",
       [&] {
         // Takes one argument more than DrawTextToBitmap, a further 0 before the output pointer,
         // and must give the same code for a missing bitmap.
         return DrawWrappedTextToBitmap(kMissing, 0, 0, "a", 0, 16, 100, 0, false, 0, 0, &out);
       },
       0x80000004},
      {"DrawMonoTextToBitmap",
       [&] { return DrawMonoTextToBitmap(kMissing, 0, 0, "a", 0, 16, 0, 0, 0, &out); }, 0x80000004},
      // Copies, transfers and effects: 1 the destination, 2 the source.
      {"CopyBitmapAlphaWithColor destination",
       [] { return CopyBitmapAlphaWithColor(kMissing, kSource, 0); }, 1},
      {"CopyBitmapAlphaWithColor source",
       [] { return CopyBitmapAlphaWithColor(kDestination, kMissing, 0); }, 2},
      {"DuplicateBitmap", [] { return DuplicateBitmap(kNew, kMissing); }, 2, kNew},
      {"CopyBitmapRange", [] { return CopyBitmapRange(kNew, kMissing, 0, 0, 4, 4); }, 2, kNew},
      {"CopyBitmapRange clearing",
       [] { return CopyBitmapRange(kNew | 0x80000000, kMissing, 0, 0, 4, 4); }, 2, kNew},
      {"TransferBitmapRect destination",
       [] { return TransferBitmapRect(kMissing, 0, 0, kSource, 0, 0, 4, 4); }, 1},
      {"TransferBitmapRect source",
       [] { return TransferBitmapRect(kDestination, 0, 0, kMissing, 0, 0, 4, 4); }, 2},
      {"ComposeBitmapAt destination", [] { return ComposeBitmapAt(kMissing, 0, 0, kSource, 0, 0); },
       1},
      {"ComposeBitmapAt source", [] { return ComposeBitmapAt(kDestination, 0, 0, kMissing, 0, 0); },
       2},
      {"ApplyMaskToBitmap target", [] { return ApplyMaskToBitmap(kMissing, kMask, 0, 0); }, 1},
      {"ApplyMaskToBitmap mask", [] { return ApplyMaskToBitmap(kDestination, kMissing, 0, 0); }, 2},
      {"MaskedTransferBitmap destination",
       [] { return MaskedTransferBitmap(kMissing, 0, 0, kSource, kMask, 0, 0); }, 1},
      {"MaskedTransferBitmap source",
       [] { return MaskedTransferBitmap(kDestination, 0, 0, kMissing, kMask, 0, 0); }, 2},
      {"FilterBitmap destination", [] { return FilterBitmap(kMissing, kSource, 0, 0, 0); }, 1},
      {"FilterBitmap source", [] { return FilterBitmap(kDestination, kMissing, 0, 0, 0); }, 2},
      {"ZoomSplatBitmap destination", [] { return ZoomSplatBitmap(kMissing, kSource, 0, 0, 0); },
       1},
      {"ZoomSplatBitmap source", [] { return ZoomSplatBitmap(kDestination, kMissing, 0, 0, 0); },
       2},
      {"GradationBlurBitmap destination",
       [] { return GradationBlurBitmap(kMissing, kSource, 0, 0); }, 1},
      {"GradationBlurBitmap source",
       [] { return GradationBlurBitmap(kDestination, kMissing, 0, 0); }, 2},
      {"DisplaceBitmapByVectorMaps destination",
       [] { return DisplaceBitmapByVectorMaps(kMissing, kSource, kVectorMap, kNoSecondMap, 0, 0); },
       1},
      {"DisplaceBitmapByVectorMaps source",
       [] {
         // kNoSecondMap says that no second map is wanted, which is not an error. kMissing in that
         // place names a map that isn't there and must give 6, as the last row of this body
         // expects.
         return DisplaceBitmapByVectorMaps(kDestination, kMissing, kVectorMap, kNoSecondMap, 0, 0);
       },
       2},
      {"DisplaceBitmapByVectorMaps first map",
       [] {
         // Destination and source both exist here, so neither 1 nor 2 can apply and the body has
         // to get as far as the first map.
         return DisplaceBitmapByVectorMaps(kDestination, kSource, kMissing, kNoSecondMap, 0, 0);
       },
       4},
      {"DisplaceBitmapByVectorMaps second map",
       [] { return DisplaceBitmapByVectorMaps(kDestination, kSource, kVectorMap, kMissing, 0, 0); },
       6},
      // Geometry.
      {"AffineBlitBitmap destination",
       [] { return AffineBlitBitmap(kMissing, 0, 0, kSource, 0, 0, 0, 0x10000, 0x10000, 0, 0); },
       1},
      {"AffineBlitBitmap source",
       [] {
         return AffineBlitBitmap(kDestination, 0, 0, kMissing, 0, 0, 0, 0x10000, 0x10000, 0, 0);
       },
       2},
      {"AffineBlitBitmapOver destination",
       [] {
         // Same arguments as the AffineBlitBitmap rows, so both bodies are held to the same codes,
         // 1 and 2.
         return AffineBlitBitmapOver(kMissing, 0, 0, kSource, 0, 0, 0, 0x10000, 0x10000, 0, 0);
       },
       1},
      {"AffineBlitBitmapOver source",
       [] {
         return AffineBlitBitmapOver(kDestination, 0, 0, kMissing, 0, 0, 0, 0x10000, 0x10000, 0, 0);
       },
       2},
      {"RotateZoomBitmap destination",
       [] { return RotateZoomBitmap(kMissing, kSource, 0x10000, 0); }, 1},
      {"RotateZoomBitmap source",
       [] { return RotateZoomBitmap(kDestination, kMissing, 0x10000, 0); }, 2},
      {"StretchBitmapRange destination",
       [] { return StretchBitmapRange(kMissing, 0, 0, 4, 4, kSource, 0, 0, 4, 4); }, 1},
      {"StretchBitmapRange source",
       [] { return StretchBitmapRange(kDestination, 0, 0, 4, 4, kMissing, 0, 0, 4, 4); }, 2},
      {"CreateStretchedBitmap",
       [] { return CreateStretchedBitmap(kNew, kMissing, 0x10000, 0x10000, 1); }, 2, kNew},
      // Bitmap management.
      {"FreeBitmap", [] { return FreeBitmap(kMissing); }, 0},
      {"ClearBitmap", [] { return ClearBitmap(kMissing, 0); }, 0},
      {"GetBitmapDescriptor", [&] { return GetBitmapDescriptor(&descriptor, kMissing); }, 0},
      {"GetBitmapImage",
       [&] {
         // This body takes a 64-bit size, so the 32-bit variable of the EncodeBitmap row can't be
         // used. The value is not looked at afterwards.
         std::uint64_t bytes = 0;
         return GetBitmapImage(nullptr, &bytes, 0, kMissing);
       },
       9},
      {"SetBitmapImage out of range",
       [&] {
         // Four bytes are exactly one 32-bit pixel, enough for the 1 x 1 image. The row is about
         // the number 16384, which lies outside the table, so the image itself has to be valid;
         // the two draw offset rows below use the same number.
         const std::uint8_t pixel[4] = {};
         return SetBitmapImage(16384, 1, 1, kPixel32, pixel, draw_offset, false);
       },
       0},
      {"ChangeBitmapFormat", [] { return ChangeBitmapFormat(kMissing, kPixel32); }, 1},
      {"ReadBitmapPixel", [&] { return ReadBitmapPixel(&value, kMissing, 0, 0); }, 1},
      {"ReplaceBitmapColor", [] { return ReplaceBitmapColor(kMissing, 0, 1); }, 1},
      {"GetBitmapDrawOffset", [&] { return GetBitmapDrawOffset(&out, 16384); }, 0},
      {"SetBitmapDrawOffset", [] { return SetBitmapDrawOffset(16384, 1, 2); }, 0},
  };
  // The bitmaps are not made again between rows. The checks are EXPECT, so one failing row doesn't
  // hide those after it, and the row's name is printed with the failure.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.body;
    // Must come after the call above. For MirrorBitmap(99, 100, 0) the code has to be 0x8000000A
    // and slot 99 still empty.
    if (c.stays_empty != kNothing) {
      EXPECT_FALSE(Exists(c.stays_empty)) << c.body;
    }
  }
  EXPECT_EQ(size, 7u) << "a missing bitmap writes no size";
}

// A body that makes its destination would free the source first when both numbers are the same:
// it refuses before anything changes.
TEST_F(MissingBitmapTest, TheSourceIsNeverItsOwnNewDestination) {
  // Here every bitmap exists and the clash of numbers is the only reason to refuse, so the codes
  // differ from those for a missing source: 10 instead of 9 for CreateGrayBitmap, 1 instead of 2
  // for DuplicateBitmap. In the clearing row the body has to see that 0x80000001 still means
  // bitmap 1. The mask row of CreateScreenMaskBitmap clashes with the mask while the source is a
  // different bitmap.
  const Case cases[] = {
      {"MirrorBitmap", [] { return MirrorBitmap(kSource, kSource, 0); }, 0x80000009},
      {"ApplyToneCurveEffect",
       [] { return ApplyToneCurveEffect(kSource, kSource, 0, 0, 1, 0, 8, 0); }, 0x80000009},
      {"CreateHalfSizeBitmap", [] { return CreateHalfSizeBitmap(kSource, kSource); }, 0x80000009},
      {"CreateOutlineBitmap", [] { return CreateOutlineBitmap(kSource, kSource, 1); }, 0x80000009},
      {"CreateScreenMaskBitmap source",
       [] { return CreateScreenMaskBitmap(kSource, 0, 0, kSource, kNoMaskBitmap, 0); }, 0x80000009},
      {"CreateScreenMaskBitmap mask",
       [] { return CreateScreenMaskBitmap(kMask, 0, 0, kSource, kMask, 0); }, 0x80000009},
      {"CreateGrayBitmap", [] { return CreateGrayBitmap(kSource, kSource); }, 10},
      {"DuplicateBitmap", [] { return DuplicateBitmap(kSource, kSource); }, 1},
      {"CopyBitmapRange", [] { return CopyBitmapRange(kSource, kSource, 0, 0, 4, 4); }, 1},
      {"CopyBitmapRange clearing",
       [] { return CopyBitmapRange(kSource | 0x80000000, kSource, 0, 0, 4, 4); }, 1},
      {"CreateStretchedBitmap",
       [] { return CreateStretchedBitmap(kSource, kSource, 0x8000, 0x8000, 0); }, 1},
  };
  // Taken before the loop, since building the table has not called any body yet. Both stamps are
  // the reference for all rows.
  const std::uint32_t source_stamp = manager_->GetBitmapStamp(kSource);
  const std::uint32_t mask_stamp = manager_->GetBitmapStamp(kMask);
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.body;
    // Compared after every row rather than once at the end, so the first failure names the body
    // that touched the bitmap.
    EXPECT_EQ(manager_->GetBitmapStamp(kSource), source_stamp) << c.body;
    EXPECT_EQ(manager_->GetBitmapStamp(kMask), mask_stamp) << c.body;
    // Checks the contents as well as the stamp. The 48 is 8 * 6 from the pattern in SetUp, so the
    // pixel must still read 0x80402045.
    EXPECT_EQ(Get(kSource, 5, 6), 0x80402010u + 5 + 48) << c.body;
  }
}

}  // namespace
}  // namespace kve
