// Tone curves kept by the graphics manager and the masked tone-curve blend.
#include "graphics/filters/tone_curve.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::TestImage;

constexpr ToneCurvePoint kIdentity[3] = {{128, 128}, {128, 128}, {128, 128}};

class ToneCurveTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

TEST_F(ToneCurveTest, BuildFindDelete) {
  const ToneCurvePoint via[3] = {{64, 200}, {128, 128}, {200, 30}};
  EXPECT_EQ(BuildToneCurve(7, via), kImageOk);
  const ToneCurve* curve = manager_->FindToneCurve(7);
  ASSERT_NE(curve, nullptr);
  // Through (0, 0), the via-point and (255, 255), in each channel's place.
  EXPECT_EQ(curve->red[0], 0u);
  EXPECT_EQ(curve->red[64], 200u << 16);
  EXPECT_EQ(curve->red[255], 255u << 16);
  EXPECT_EQ(curve->green[100], 100u << 8);
  EXPECT_EQ(curve->blue[200], 30u);
  for (int k = 0; k < 256; ++k) EXPECT_LE(curve->blue[k], 255u);

  // An invalid via-point changes nothing, not even an existing curve of the id.
  for (const ToneCurvePoint bad :
       {ToneCurvePoint{0, 10}, ToneCurvePoint{255, 10}, ToneCurvePoint{10, 256}}) {
    const ToneCurvePoint with_bad[3] = {{128, 128}, bad, {128, 128}};
    EXPECT_EQ(BuildToneCurve(7, with_bad), kImageViaPoint);
    EXPECT_EQ(manager_->FindToneCurve(7)->red[64], 200u << 16);
    EXPECT_EQ(BuildToneCurve(8, with_bad), kImageViaPoint);
    EXPECT_EQ(manager_->FindToneCurve(8), nullptr);
  }
  // Building an id again replaces its tables.
  EXPECT_EQ(BuildToneCurve(7, kIdentity), kImageOk);
  EXPECT_EQ(manager_->FindToneCurve(7)->red[64], 64u << 16);
  EXPECT_EQ(BuildToneCurve(9, kIdentity), kImageOk);
  EXPECT_EQ(manager_->DeleteToneCurve(7), kImageOk);
  EXPECT_EQ(manager_->FindToneCurve(7), nullptr);
  EXPECT_NE(manager_->FindToneCurve(9), nullptr);
  EXPECT_EQ(manager_->DeleteToneCurve(7), kImageNoSuchSlot);
  // The manager frees what is left (the sanitizer build checks for leaks).
}

TEST_F(ToneCurveTest, BlendCodes) {
  ASSERT_EQ(BuildToneCurve(1, kIdentity), kImageOk);
  const ToneCurve* curve = manager_->FindToneCurve(1);
  TestImage rgb(2, 2, kPixel24);
  TestImage argb(2, 2, kPixel32);
  TestImage mask(2, 2, kPixel8);
  EXPECT_EQ(BlendThroughToneCurve(rgb.view, argb.view, 0, 300, curve, 0, 6, 300, false),
            kImageFormatOrSizeDiffer);
  EXPECT_EQ(BlendThroughToneCurve(mask.view, mask.view, 0, 300, curve, 0, 6, 300, false),
            kImageFormatsDiffer);
  EXPECT_EQ(BlendThroughToneCurve(rgb.view, rgb.view, 0, 257, curve, 0, 6, 300, false),
            kImageMonoLevel);
  EXPECT_EQ(BlendThroughToneCurve(rgb.view, rgb.view, 0, 256, curve, 0, 6, 300, false),
            kImageUnknownOperation);
  EXPECT_EQ(BlendThroughToneCurve(rgb.view, rgb.view, 0, 256, curve, 0, 8, 257, false),
            kImageLevelTooHigh);
  EXPECT_EQ(ApplyToneCurve(rgb.view, rgb.view, 0, 0, 2, 0, 8, 0), kImageNoSuchSlot);
  EXPECT_EQ(ApplyToneCurve(rgb.view, rgb.view, 0, 0, 1, 0, 8, 0), kImageOk);
}

TEST_F(ToneCurveTest, BlendValues) {
  const ToneCurvePoint bright[3] = {{64, 200}, {64, 200}, {64, 200}};
  ASSERT_EQ(BuildToneCurve(1, bright), kImageOk);
  ASSERT_EQ(BuildToneCurve(2, kIdentity), kImageOk);
  const ToneCurve* curve = manager_->FindToneCurve(1);
  const ToneCurve* identity = manager_->FindToneCurve(2);
  for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
    TestImage source(3, 1, kPixel32);
    source.Set(0, 0, 0x80402010);
    source.Set(1, 0, 0x00FF40C8);
    source.Set(2, 0, 0x00FFFFFF);
    TestImage destination(3, 1, kPixel32);
    // Mono level 0 and level 0: every channel becomes its curve value; alpha is kept.
    EXPECT_EQ(BlendThroughToneCurve(destination.view, source.view, 0xFFFFFF, 0, curve, 0, 8, 0,
                                    false, form),
              kImageOk);
    EXPECT_EQ(destination.Get(0),
              0x80000000u | curve->red[0x40] | curve->green[0x20] | curve->blue[0x10]);
    EXPECT_EQ(destination.Get(1), curve->red[0xFF] | curve->green[0x40] | curve->blue[0xC8]);
    // The lone last pixel of alpha 0 becomes 0.
    EXPECT_EQ(destination.Get(2), 0u);
    // Overlay with k = 128 at full level: v <= 127 stays, 200 becomes 201. Op 38 is op 8.
    for (std::uint32_t op : {8u, 38u}) {
      EXPECT_EQ(BlendThroughToneCurve(destination.view, source.view, 0, 0, identity, 0x808080, op,
                                      256, false, form),
                kImageOk);
      EXPECT_EQ(destination.Get(1), 0x00FF40C9u) << op;
    }
  }
  // A transparent pair is written as two zero pixels.
  TestImage pair(2, 1, kPixel32);
  pair.Fill(0x00FFFFFF);
  TestImage out(2, 1, kPixel32);
  out.Fill(0x12345678);
  BlendThroughToneCurve(out.view, pair.view, 0, 0, curve, 0, 8, 0, false);
  EXPECT_EQ(out.Get(0), 0u);
  EXPECT_EQ(out.Get(1), 0u);
}

}  // namespace
}  // namespace kve
