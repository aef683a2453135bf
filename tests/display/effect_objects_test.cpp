// Filters and effectors in a composed scene: each filter type and the masked fill, and each
// effector kind, against its kernel run on a copy of the frame beneath; their codes, stale maps
// and masks, the screen following, the stretch transform in 64 bits and the afterimage's trace in
// bands and on several workers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_effector.h"
#include "display/objects/dsp_obj_filter.h"
#include "display/objects/transition_curve.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/colour_filters.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/waves/wave_tables.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;

constexpr std::int32_t kW = static_cast<std::int32_t>(kScreenWidth);
constexpr std::int32_t kH = static_cast<std::int32_t>(kScreenHeight);
constexpr std::int32_t kPicture = 1;

// Packs three channels that each climb at their own rate in x and y and wrap at 256. Pattern(1, 2)
// has 37 + 22 = 59, 5 + 58 + 40 = 103 and 17 + 6 + 90 = 113, lowest byte first. Neighbouring
// pixels differ and x and y are not interchangeable, so a shifted or transposed result shows up in
// a comparison.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) {
  return ((x * 37 + y * 11) & 0xFF) | (((x * 5 + y * 29 + 40) & 0xFF) << 8) |
         (((x * 17 + y * 3 + 90) & 0xFF) << 16);
}

// Frame returns what the scene really composes and Expected what a kernel makes of the same
// picture. Both list the pixels row by row with the top byte masked off, so the two vectors can be
// compared directly.
class EffectObjectsTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    BitmapSceneTest::SetUp();
    ShowPicture();
  }
  // The background shows a patterned picture.
  void ShowPicture() {
    MakeBitmap(kPicture, kScreenWidth, kScreenHeight, kPixel24,
               [](int x, int y) { return Pattern(x, y); });
    ASSERT_NE(manager().SetBackgroundN(kPicture), 0u);
    manager().SetBackgroundState(1, 1);
  }
  std::vector<std::uint32_t> Frame() {
    // Without this only areas marked as changed might be composed again, and the frame could hold
    // pixels from an earlier case.
    manager().InvalidateAll();
    Compose();
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y) & 0xFFFFFF);
    return frame;
  }
  // The picture with the effect applied to it, given a copy of it.
  std::vector<std::uint32_t> Expected(
      const std::function<void(const ImageDescriptor& view, const ImageDescriptor& copy)>& apply) {
    // Two equal images are needed because a displacing kernel reads pixels away from the one it
    // writes. Reading from the image being written would pick up pixels already changed.
    ScratchImage view, copy;
    AllocImage(&view.image, kScreenWidth, kScreenHeight, kPixel24);
    AllocImage(&copy.image, kScreenWidth, kScreenHeight, kPixel24);
    CopyRows(view.image, Bitmap(kPicture));
    CopyRows(copy.image, Bitmap(kPicture));
    apply(view.image, copy.image);
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
        std::uint32_t v = 0;
        // Even the 24-bit format takes four bytes per pixel. The copy through memcpy avoids
        // alignment and aliasing trouble on the byte buffer.
        std::memcpy(&v, view.image.Row(y) + x * 4, 4);
        frame.push_back(v & 0xFFFFFF);
      }
    }
    return frame;
  }
  // The expected frame for an effect that must draw nothing.
  std::vector<std::uint32_t> Unchanged() {
    return Expected([](const ImageDescriptor&, const ImageDescriptor&) {});
  }
  std::uint32_t MakeEffector() {
    const std::uint32_t h = manager().CreateEffector();
    // The fatal ASSERT macros need a function that returns void, so the helpers that return a
    // handle use EXPECT.
    EXPECT_NE(h, 0u);
    EXPECT_EQ(manager().SetEffectorDisplayState(h, 1), 1u);
    return h;
  }
  CDspObjEffector& Effector(std::uint32_t h) {
    // The handle must belong to a live effector: the result is cast and dereferenced without a
    // check.
    return *static_cast<CDspObjEffector*>(manager().FindEffector(h));
  }
  std::uint32_t MakeFilter() {
    const std::uint32_t h = manager().CreateFilter();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(manager().SetFilterDisplayState(h, 1), 1u);
    return h;
  }
};

// Each case sets the same filter object anew, so it also shows that nothing of the previous type
// carries over into the next one.
TEST_F(EffectObjectsTest, FilterTypesEqualTheirKernels) {
  const std::uint32_t h = MakeFilter();
  auto* filter = static_cast<CDspObjFilter*>(manager().FindFilter(h));
  EXPECT_EQ(filter->GetEffectMode(), 192u);
  EXPECT_EQ(filter->GetPixelView().width, kScreenWidth);
  using Kernel = void (*)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t,
                          std::uint32_t, KernelForm);
  struct Case {
    std::uint32_t type;
    std::uint32_t colour;
    std::uint32_t level;
    Kernel kernel;
    // The kernel's colour differs from the filter's in one case: type 1 with colour 0 turns from
    // adding to subtracting, and the kernel then gets white so that all channels darken equally.
    std::uint32_t kernel_colour;
  } cases[] = {
      {0, 0x204080, 100, MixColorFilter, 0x204080},
      {1, 0x102030, 200, AddColorFilter, 0x102030},
      {1, 0, 96, SubtractColorFilter, 0xFFFFFF},  // colour 0 darkens by the level
      {2, 0xFFC080, 256, MonochromeFilter, 0xFFC080},
      {3, 0x5A5A5A, 180, XorColorFilter, 0x5A5A5A},
      {4, 0x5A5A5A, 180, nullptr, 0},  // no such type: nothing drawn
  };
  for (const Case& c : cases) {
    // 0xFFFFFFFF as the mask number means no mask. The setter also accepts type 4 with code 0; the
    // unknown type shows only in the drawing.
    EXPECT_EQ(manager().SetFilter(h, c.type, c.colour, 0xFFFFFFFF, 0, c.level, 5), 0);
    const auto expected = Expected([&](const ImageDescriptor& view, const ImageDescriptor&) {
      // These filters work on each pixel alone, so the view can be both source and target.
      if (c.kernel != nullptr) c.kernel(view, view, c.kernel_colour, c.level, KernelForm::kSse2);
    });
    EXPECT_EQ(Frame(), expected) << c.type << " " << c.colour;
  }
}

TEST_F(EffectObjectsTest, MaskedFillCodesStaleMasksAndTheScreenChange) {
  const std::uint32_t h = MakeFilter();
  MakeBitmap(2, kScreenWidth, kScreenHeight, kPixel8, [](int x, int y) { return x * 4 + y; });
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixel24, [](int, int) { return 0; });
  MakeBitmap(4, 8, 8, kPixel8, [](int, int) { return 0; });
  struct Case {
    std::uint32_t mask;
    // Bitmap 9 does not exist (1), 3 has the wrong format (2) and 4 the wrong size (3). The valid
    // mask comes last because the checks below draw with the filter as this loop leaves it.
    std::int32_t code;
  } cases[] = {{9, 1}, {3, 2}, {4, 3}, {2, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(manager().SetFilter(h, 0, 0x3080F0, c.mask, 2, 120, 5), c.code) << c.mask;
  auto* filter = static_cast<CDspObjFilter*>(manager().FindFilter(h));
  EXPECT_EQ(filter->GetMode(), CDspObjFilter::kModeMask);
  const auto filled = Expected([&](const ImageDescriptor& view, const ImageDescriptor&) {
    FillColorThroughMask(view, 0x3080F0, Bitmap(2), 2, 120);
  });
  // Makes sure that the fill changes the picture at all; otherwise the comparison below would pass
  // for a filter that draws nothing.
  EXPECT_NE(filled, Unchanged());
  EXPECT_EQ(Frame(), filled);
  // Re-created under a new stamp: nothing drawn.
  ASSERT_EQ(graphics_.CreateBitmap(2, kW, kH, kPixel8), 1u);
  // The new bitmap has the same number, size and format, so only the stamp remembered by the
  // filter can tell that its mask was replaced.
  EXPECT_EQ(Frame(), Unchanged());
  // Under the kept stamp but smaller: nothing drawn, nothing read past it.
  ASSERT_EQ(manager().SetFilter(h, 0, 0x3080F0, 2, 2, 120, 5), 0);
  // Keeping the stamp gets the smaller bitmap past the stamp check, which leaves the size check at
  // drawing time to stop it. The setting is put back at once so that later bitmaps get new stamps.
  graphics_.SetKeepStamp(1);
  ASSERT_EQ(graphics_.CreateBitmap(2, 8, 8, kPixel8), 1u);
  graphics_.SetKeepStamp(0);
  EXPECT_EQ(Frame(), Unchanged());
  // A new screen size ends the mask.
  ASSERT_EQ(manager().SetFilter(h, 0, 0x3080F0, 4, 2, 120, 5), 3);
  manager().SetScreenFormat(kScreenWidth / 2, kScreenHeight, kPixel24, 0xFFFFFFFF);
  // A mask has to match the screen size, so it cannot outlast a change of it. The filter goes back
  // to plain colour and its own view is resized.
  EXPECT_EQ(filter->GetMode(), CDspObjFilter::kModeColour);
  EXPECT_EQ(filter->GetPixelView().width, kScreenWidth / 2);
}

TEST_F(EffectObjectsTest, ANewEffectorIsAGradationAtLevelZero) {
  const std::uint32_t h = MakeEffector();
  CDspObjEffector& effector = Effector(h);
  EXPECT_EQ(effector.GetKind(), CDspObjEffector::kKindGradation);
  EXPECT_EQ(effector.GetEffectLevel(), 0u);
  EXPECT_EQ(effector.GetPixelView().width, kScreenWidth);
  EXPECT_EQ(effector.GetCopyBuffer().width, kScreenWidth);
  // One gradation effector is enough to rule out composing in bands, though at level 0 it changes
  // nothing. The afterimage test below expects the opposite for its kind.
  EXPECT_FALSE(EffectorsAllowBandSplit());
  EXPECT_EQ(Frame(), Unchanged());
}

// The setters return 0 for success and a number of their own for each cause of refusal. The cases
// share one effector, so a valid call can follow any run of refused ones.
TEST_F(EffectObjectsTest, SetterCodesOfEveryKind) {
  const std::uint32_t h = MakeEffector();
  MakeBitmap(2, kScreenWidth, kScreenHeight, kPixelVector, [](int, int) { return 0; });
  MakeBitmap(3, 8, 8, kPixelVector, [](int, int) { return 0; });
  MakeDistanceMap(4, kScreenWidth, kScreenHeight);
  ASSERT_EQ(GenerateWaveTable(2, 4, 3000, 1, 4), 0u);
  using V5 = std::array<std::int32_t, 5>;
  // The first two numbers are the maps, and -1 stands for no second map. A missing map gives 1 or
  // 2 and one of the wrong size 3 or 4, by its place. The same bitmap may serve as both.
  EXPECT_EQ(manager().SetEffectorVectorMaps(h, V5{9, -1, 0, 0, 0}), 1);
  EXPECT_EQ(manager().SetEffectorVectorMaps(h, V5{3, -1, 0, 0, 0}), 3);
  EXPECT_EQ(manager().SetEffectorVectorMaps(h, V5{2, 9, 0, 0, 0}), 2);
  EXPECT_EQ(manager().SetEffectorVectorMaps(h, V5{2, 3, 0, 0, 0}), 4);
  EXPECT_EQ(manager().SetEffectorVectorMaps(h, V5{2, 2, 0, 0, 0}), 0);
  // Types 0 to 5 are accepted, so 6 is the first one refused.
  EXPECT_EQ(manager().SetEffectorGradation(h, {6, 0, 0}), 5);
  // The first three numbers are the distance map, a wave count and the wave table's slot. Bitmap 2
  // has the right size but is no distance map, hence 3. A count of 0 gives 6 and one of 1000 gives
  // 8.
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{9, 3, 2, 0, 0}), 1);
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{2, 3, 2, 0, 0}), 3);
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{4, 0, 2, 0, 0}), 6);
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{4, 3, 5, 0, 0}), 7);  // an empty slot
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{4, 1000, 2, 0, 0}), 8);
  // A scale of 0 on either axis is refused, as such a transform has no inverse to find source
  // pixels with.
  EXPECT_EQ(manager().SetEffectorStretch(h, {0, 0, 0, 0, 0x10000, 0, 0, 0}), 9);
  EXPECT_EQ(manager().SetEffectorStretch(h, {0, 0, 0, 0x10000, 0, 0, 0, 0}), 9);
  EXPECT_EQ(manager().SetEffectorPlain(h, 10, 3), 0);
  EXPECT_EQ(Effector(h).GetKind(), CDspObjEffector::kKindAfterimage);
  EXPECT_EQ(Effector(h).GetPriority(), 3u);
  // Another pool's handle is no effector.
  const std::uint32_t filter = manager().CreateFilter();
  // Two kinds of failure value: the setter with codes returns -1 because 0 means success there,
  // while the display-state call returns 0 for failure.
  EXPECT_EQ(manager().SetEffectorPlain(filter, 10, 3), -1);
  EXPECT_EQ(manager().SetEffectorDisplayState(filter, 1), 0u);
  // Properties: the stretch deltas only on a stretch effector; the ripple start only on ripples.
  EXPECT_EQ(manager().SetEffectorRipple(h, V5{4, 3, 2, 100, 0}), 0);
  // A stretch delta is accepted on a ripple effector and has no effect on it, so kPropertyDone
  // does not mean that anything changed.
  EXPECT_EQ(Effector(h).SetProperty(128, 5, 6), kPropertyDone);
  // 0xFFFFF000 is -4096 as a signed number and is refused as a start. In the next call start 1 is
  // accepted, but the 300 beside it leaves the level at 100.
  EXPECT_EQ(Effector(h).SetProperty(256, 0xFFFFF000, 0), kPropertyRefused);
  EXPECT_EQ(Effector(h).SetProperty(256, 1, 300), kPropertyDone);
  EXPECT_EQ(Effector(h).GetEffectLevel(), 100u);
}

TEST_F(EffectObjectsTest, EachKindEqualsItsKernelOnACopyOfTheFrame) {
  const std::uint32_t h = MakeEffector();
  MakeBitmap(2, kScreenWidth, kScreenHeight, kPixelVector, [](int x, int y) {
    // A vector pixel holds two signed 16-bit halves, here from -40 to 56 in the low one and from
    // -50 to 46 in the high one. The mask keeps the sign bits of a negative low half out of the
    // high half.
    return static_cast<std::uint32_t>(((x % 7) * 16 - 40) & 0xFFFF) |
           (static_cast<std::uint32_t>((y % 5) * 24 - 50) << 16);
  });
  MakeBitmap(3, kScreenWidth, kScreenHeight, kPixelVector,
             [](int x, int) { return static_cast<std::uint32_t>(x * 8) << 16; });
  MakeDistanceMap(4, kScreenWidth, kScreenHeight);
  ASSERT_EQ(GenerateWaveTable(2, 4, 3000, 1, 4), 0u);

  // After the two maps come the level and a flag, which reach the kernel as 256 and true. The next
  // case uses the other flag value, a weaker level and a second map.
  ASSERT_EQ(manager().SetEffectorVectorMaps(h, {2, -1, 256, 1, 0}), 0);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view, const ImageDescriptor& copy) {
              DisplaceThroughVectorMaps(view, copy, Bitmap(2), nullptr, 256, true);
            }));
  ASSERT_EQ(manager().SetEffectorVectorMaps(h, {2, 3, 100, 0, 0}), 0);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view, const ImageDescriptor& copy) {
              ImageDescriptor second = Bitmap(3);
              DisplaceThroughVectorMaps(view, copy, Bitmap(2), &second, 100, false);
            }));

  for (std::uint32_t type = 0; type <= 5; ++type) {
    ASSERT_EQ(manager().SetEffectorGradation(h, {static_cast<std::int32_t>(type), 3, 0}), 0);
    EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view, const ImageDescriptor& copy) {
                GradationBlur(view, copy, type, 3);
              }))
        << type;
  }

  ASSERT_EQ(manager().SetEffectorRipple(h, {4, 3, 2, 200, 0}), 0);
  // A wave count of 3 gives 12 offsets, four for each wave. The count passed to the kernel below
  // has to match this.
  EXPECT_EQ(Effector(h).GetOffsets().size(), 12u);
  std::vector<std::uint32_t> offsets(12);
  // The offsets are read from the table again with the same slot, start 0, level and count, so the
  // comparison does not rely on the effector's own list.
  ASSERT_EQ(ReadWaveOffsets(offsets.data(), 2, 0, 200, 3), 0u);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view, const ImageDescriptor& copy) {
              DisplaceThroughDistanceMap(view, copy, copy, Bitmap(4), offsets.data(), 12, false);
            }));

  // The stretch at level 0 shows the frame unchanged; at 256 the full transform.
  const std::int32_t cx = (kW / 2) << 16, cy = (kH / 2) << 16;
  // The centre is 16.16 fixed point. The level scales the angle and the distance of each scale
  // from 1.0, so at level 0 the transform is the identity whatever angle and scales were given.
  ASSERT_EQ(manager().SetEffectorStretch(h, {cx, cy, 0x2000, 0x18000, 0xC000, 1, 0, 0}), 0);
  EXPECT_EQ(Frame(), Unchanged());
  // Only the level changes here, so the object has to work out its transform again from the stored
  // angle and scales.
  EXPECT_EQ(manager().SetObjectEffectLevel(h, 256), 1u);
  EXPECT_EQ(Frame(), Expected([&](const ImageDescriptor& view, const ImageDescriptor& copy) {
              AffineBlit(view, cx, cy, copy, cx, cy, 0x2000, 0x18000, 0xC000, 0, true, true);
            }));

  // A replaced map draws nothing: the frame beneath stays.
  ASSERT_EQ(manager().SetEffectorVectorMaps(h, {2, -1, 256, 1, 0}), 0);
  // The map comes back with the same size and format but a new stamp, and that alone must stop the
  // effector from using it.
  ASSERT_EQ(graphics_.CreateBitmap(2, kW, kH, kPixelVector), 1u);
  EXPECT_EQ(Frame(), Unchanged());
}

// The transform of a stretch effector against the same formulas in 128-bit-safe doubles of
// 64-bit products.
TEST_F(EffectObjectsTest, StretchTransformIsComputedIn64Bits) {
  const std::uint32_t h = MakeEffector();
  CDspObjEffector& effector = Effector(h);
  // The first case already leaves 32 bits: a curve value of 65536 times the delta 0x8000 is 2^31.
  // Shifted back it is 0x8000, and with the base angle 0x8000 the sum is 0x10000. The second case
  // goes to the ends of the range with both signs, and the last one has t and level 0, which must
  // give angle 0 and scale 0x10000.
  struct Case {
    std::int32_t angle, angle_delta, scale, scale_delta, centre_delta;
    std::uint32_t t, level, curve;
  } cases[] = {
      {0x8000, 0x8000, 0x10000, 0, 0, 256, 256, 0},  // a half turn x 256
      {-0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 256, 256, 1},
      {0x123456, -0x654321, 0x40000000, 0x3FFFFFFF, -0x40000000, 100, 77, 5},
      {1000, 2000, 0x10000, 0x10000, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(effector.SetStretchKind(1 << 20, 2 << 20, c.angle, c.scale, c.scale, 0, c.level, 0),
              0u);
    // The kind must be set first, since the deltas take effect on a stretch effector only. Codes
    // 128, 129 and 130 hold the deltas for centre, angle and scales, and 143 the curve.
    effector.SetProperty(128, static_cast<std::uint32_t>(c.centre_delta), 0);
    effector.SetProperty(129, static_cast<std::uint32_t>(c.angle_delta), 0);
    effector.SetProperty(130, static_cast<std::uint32_t>(c.scale_delta),
                         static_cast<std::uint32_t>(c.scale_delta));
    effector.SetProperty(143, c.curve, 0);
    effector.SetTransformParam(0, c.t);
    // The parameter runs from 0 to 256, and 256 << 16 = 0x1000000 is the end of the curve's
    // progress range.
    const std::int64_t t = std::int64_t{c.t} << 16;
    const std::int64_t level = c.level;
    const std::int64_t curve = CalcTransitionCurve(static_cast<std::uint32_t>(t), c.curve);
    // The products are made in 64 bits, and only the final value is cut to its low 32, as the
    // object is expected to do.
    const auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    const EffectorTransform& now = effector.GetTransform();
    // The centre moves linearly with t and takes no part in the level.
    EXPECT_EQ(now.centre_x, wrap((1 << 20) + ((std::int64_t{c.centre_delta} * t) >> 24)));
    // Only the angle goes through the transition curve. The multiplication by the level binds
    // tighter than the shift, so the division by 256 comes last and covers the whole sum.
    EXPECT_EQ(now.angle, wrap((((curve * c.angle_delta) >> 16) + c.angle) * level >> 8));
    // The scale moves linearly with t, and the level then weighs its distance from 0x10000, not
    // the scale itself.
    EXPECT_EQ(now.scale_x,
              wrap(((((std::int64_t{c.scale_delta} * t) >> 24) + c.scale - 0x10000) * level >> 8) +
                   0x10000));
    EXPECT_EQ(now.scale_y, now.scale_x);
  }
  // A half turn at full level is a half turn.
  ASSERT_EQ(effector.SetStretchKind(0, 0, 0x8000, 0x10000, 0x10000, 0, 256, 0), 0u);
  EXPECT_EQ(effector.GetTransform().angle, 0x8000);
  // On another kind the deltas are ignored.
  ASSERT_EQ(effector.SetGradientKind(0, 0, 0), 0u);
  EXPECT_EQ(effector.SetProperty(128, 5, 5), kPropertyDone);
}

// An afterimage frame is the picture over the previous frame at the level; composed whole, in
// one-row bands, on one worker and on four, the frames are the same.
TEST_F(EffectObjectsTest, AfterimageKeepsATraceInBandsAndOnWorkers) {
  // Builds a whole scene for one band size and worker count and returns its two frames end to end.
  // Each call starts with no earlier frame, so the runs can be compared with each other.
  const auto frames = [&](std::uint32_t band_area, std::uint32_t workers) {
    DCDstrbtdPrcssng pool(workers);
    // The new scene replaces the one from SetUp, so the bitmaps have to be attached and the
    // background shown again before the effector is made.
    MakeScene(band_area, &pool);
    AttachBitmaps(&graphics_);
    ShowPicture();
    const std::uint32_t h = MakeEffector();
    EXPECT_EQ(manager().SetEffectorPlain(h, 96, 0), 0);
    EXPECT_TRUE(EffectorsAllowBandSplit());
    std::vector<std::uint32_t> both = Frame();
    // The picture changes: the trace of the first shows through the second.
    MakeBitmap(kPicture, kScreenWidth, kScreenHeight, kPixel24,
               [](int x, int y) { return Pattern(y, x) ^ 0xFFFFFF; });
    // Transposed and inverted, the second picture differs from the first, so a trace that is lost
    // or taken from the wrong place changes the result.
    EXPECT_NE(manager().SetBackgroundN(kPicture), 0u);
    const std::vector<std::uint32_t> second = Frame();
    both.insert(both.end(), second.begin(), second.end());
    // The scene works with a pool that is local to this call, so it has to be gone before the pool
    // is destroyed on return.
    SceneTest::TearDown();
    return both;
  };
  // The largest possible band area puts the whole frame into one band on one worker. This run is
  // checked against the kernel below and then serves as the measure for the others.
  const std::vector<std::uint32_t> reference = frames(0xFFFFFFFF, 1);
  // The first frame over black, the second over the first.
  ScratchImage first, previous;
  AllocImage(&first.image, kScreenWidth, kScreenHeight, kPixel24);
  AllocImage(&previous.image, kScreenWidth, kScreenHeight, kPixel24);
  // With no frame before it, the first one blends with black.
  ClearRect(previous.image, nullptr);
  std::vector<std::uint32_t> expected;
  for (int frame = 0; frame < 2; ++frame) {
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
        const std::uint32_t v = frame == 0 ? Pattern(x, y) : Pattern(y, x) ^ 0xFFFFFF;
        std::memcpy(first.image.Row(y) + x * 4, &v, 4);
      }
    }
    // The effector was given level 96, and the kernel takes the complement, 256 - 96 = 160.
    ComposeBitmap(first.image, previous.image, kComposeTransparent, 256 - 96, false);
    // The blended frame is kept, not the bare picture, so each frame carries on what remained of
    // all those before it.
    CopyRows(previous.image, first.image);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, first.image.Row(y) + x * 4, 4);
        expected.push_back(v & 0xFFFFFF);
      }
    }
  }
  EXPECT_EQ(reference, expected);
  // The band area counts pixels: one screen width makes bands of one row, five widths bands of
  // five rows. The second frame reads the kept first one, so a band that saved or read the wrong
  // rows, or a worker that ran ahead of the saving, would show up in the second half.
  EXPECT_EQ(frames(kScreenWidth, 1), reference);
  EXPECT_EQ(frames(kScreenWidth, 4), reference);
  EXPECT_EQ(frames(kScreenWidth * 5, 4), reference);
}

}  // namespace
}  // namespace kve
