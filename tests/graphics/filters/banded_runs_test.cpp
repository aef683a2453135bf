// Every band-capable operation gives the same bytes split over pools of 1, 2 and 8 workers as
// it gives on the calling thread alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/filters/filter_image.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/filters/sine_wave.h"
#include "graphics/filters/tone_curve.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "graphics/kernels/outline_mask.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

// An operation on (destination, source) that splits into bands when parallel is set.
using BandedOperation =
    std::function<void(const ImageDescriptor&, const ImageDescriptor&, bool parallel)>;

// One operation with the formats of its two images, destination first. The name is only used to
// label a failure.
struct BandedCase {
  const char* name;
  std::uint32_t destination_format, source_format;
  BandedOperation run;
};

TEST(BandedRunsTest, SameBytesOnEveryPool) {
  BuildImageTables();
  DCGraphicMngr manager;
  // The manager is a local installed through a global pointer. It must be in place before the
  // cases run, because the tone curve case looks up curve 3 through it, and it is taken out again
  // at the end of the test.
  SetGraphicMngr(&manager);
  const ToneCurvePoint via[3] = {{40, 90}, {128, 200}, {220, 30}};
  ASSERT_EQ(BuildToneCurve(3, via), 0u);
  const BandedCase cases[] = {
      {"tone curve", kPixel32, kPixel32,
       [](auto& d, auto& s, bool parallel) {
         BlendThroughToneCurve(d, s, 0x80FF40, 200, GetGraphicMngr()->FindToneCurve(3), 0x4080C0, 8,
                               180, parallel);
       }},
      {"monochrome filter", kPixel32, kPixel32,
       [](auto& d, auto& s, bool parallel) { FilterImage(d, s, 2, 0xFFC080, 200, parallel); }},
      {"mix filter", kPixel24, kPixel24,
       [](auto& d, auto& s, bool parallel) { FilterImage(d, s, 3, 0, 100, parallel); }},
      {"subtract filter", kPixel24, kPixel24,
       [](auto& d, auto& s, bool parallel) { FilterImage(d, s, 5, 0x80402010, 256, parallel); }},
      {"copy filter", kPixel32, kPixel8,
       [](auto& d, auto& s, bool parallel) { FilterImage(d, s, 0, 0x123456, 0, parallel); }},
      {"blur rows", kPixel32, kPixel32,
       [](auto& d, auto& s, bool parallel) { BoxBlurRows(d, s, 7, 1, parallel); }},
      {"blur columns", kPixel24, kPixel24,
       [](auto& d, auto& s, bool parallel) { BoxBlurColumns(d, s, 40, 0, parallel); }},
      {"sine wave", kPixel32, kPixel32,
       [](auto& d, auto& s, bool parallel) {
         // An argument 20 below the int32 limit puts the wave at the edge of its range, where
         // bands that start part way down must still agree with the single run.
         SineWaveDistort(d, s, 37, INT32_MAX - 20, 9000, parallel);
       }},
      {"overlay", kPixel24, kPixel32,
       [](auto& d, auto& s, bool parallel) { ComposeBitmap(d, s, 8, 200, parallel); }},
      {"erase by alpha", kPixel8, kPixel32,
       [](auto& d, auto& s, bool parallel) { ComposeBitmap(d, s, 7, 99, parallel); }},
  };
  // A fixed seed makes a failure repeatable. The cases draw from one generator in turn, so adding
  // or moving a case changes the images of those after it.
  std::mt19937 random(17);
  // 97 x 61 pixels: large enough to split, rows and columns of odd counts.
  for (const BandedCase& c : cases) {
    const TestImage source = RandomImage(97, 61, c.source_format, &random);
    // Some operations blend into what the destination already holds, so the single run and the
    // banded runs all begin from copies of this one image.
    const TestImage start = RandomImage(97, 61, c.destination_format, &random);
    TestImage alone = start;
    c.run(alone.view, source.view, false);
    // Neither 97 nor 61 divides evenly by 2 or 8, so an equal split among the workers is
    // impossible and bands of unequal size get tested.
    for (std::uint32_t workers : {1u, 2u, 8u}) {
      DCDstrbtdPrcssng pool(workers);
      SetImageJobPool(&pool);
      TestImage banded = start;
      c.run(banded.view, source.view, true);
      // The pool lives only for this pass of the loop, so the library must let go of it before it
      // is destroyed.
      SetImageJobPool(nullptr);
      EXPECT_EQ(banded.bytes, alone.bytes) << c.name << " on " << workers << " workers";
    }
  }
  // The blur types and the outline mask run their passes banded themselves.
  for (std::uint32_t type = 0; type < 6; ++type) {
    const TestImage source = RandomImage(97, 61, kPixel32, &random);
    TestImage alone(97, 61, kPixel32);
    // GradationBlur has no parallel argument here; the installed pool makes the difference. This
    // reference run therefore has to come before SetImageJobPool.
    GradationBlur(alone.view, source.view, type, 9);
    DCDstrbtdPrcssng pool(8);
    SetImageJobPool(&pool);
    TestImage banded(97, 61, kPixel32);
    GradationBlur(banded.view, source.view, type, 9);
    SetImageJobPool(nullptr);
    EXPECT_EQ(banded.bytes, alone.bytes) << "blur type " << type;
  }
  const TestImage shape = RandomImage(90, 50, kPixel32, &random);
  // The mask is 16 pixels larger than the shape in both directions: 90 + 16 = 106 and 50 + 16 =
  // 66.
  TestImage alone(106, 66, kPixel8);
  DrawOutlineMask(alone.view, shape.view, 2);
  DCDstrbtdPrcssng pool(8);
  // As with the blur, the reference mask is already drawn by now, and only the second drawing sees
  // the pool.
  SetImageJobPool(&pool);
  TestImage banded(106, 66, kPixel8);
  DrawOutlineMask(banded.view, shape.view, 2);
  SetImageJobPool(nullptr);
  EXPECT_EQ(banded.bytes, alone.bytes) << "outline";
  // Clears the global pointer while the local manager still exists, so later tests don't find a
  // dangling one.
  SetGraphicMngr(nullptr);
}

}  // namespace
}  // namespace kve
