// The scalar and SSE2 forms of the warps, mask kernels, quads, stretches and affine blits give
// the same bytes on random images of odd and even widths with random settings, the
// floating-point kernels included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/image_library.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"
#include "graphics/warps/displacement_warps.h"
#include "graphics/warps/transition_masks.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::FillRandom;
using testing_images::RandomImage;
using testing_images::TestImage;

// One run in a form: makes its images from the seed and returns every byte it may write.
using FormRun =
    std::function<std::vector<std::uint8_t>(KernelForm, std::uint32_t seed, std::uint32_t width)>;
// A case holds no images, only the recipe: the same seed and width must lead to the same inputs
// whichever form is asked for.
struct FormCase {
  std::string name;
  FormRun run;
};

// Gives a value from -range to range, both included. For range 80 the remainder runs over 0..160,
// so a draw of 200 leaves 39 and gives -41. The cast comes before the doubling so that the sum is
// unsigned; range must not be negative.
std::int32_t Signed(std::mt19937& random, std::int32_t range) {
  return static_cast<std::int32_t>(random() % (2 * static_cast<std::uint32_t>(range) + 1)) - range;
}

// Random small offsets in a vector map (with a few far ones).
TestImage RandomVectorMap(std::uint32_t width, std::uint32_t height, std::mt19937& random) {
  TestImage map(width, height, kPixelVector);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // About one pixel in eight may point up to 32767 away, far outside these small images, so
      // the handling of samples beyond the source is compared too.
      const std::int32_t range = random() % 8 == 0 ? 32767 : 80;
      // The cast to 16 bits keeps a negative x offset out of the upper half: -1 becomes 0xFFFF,
      // where a plain int would set all the bits that belong to vy.
      const auto vx = static_cast<std::uint16_t>(Signed(random, range));
      const auto vy = static_cast<std::uint16_t>(Signed(random, range));
      map.Set(x, y, vx | (std::uint32_t{vy} << 16));
    }
  }
  return map;
}

// Builds 39 cases: 18 for each source format (8 affine, 4 warps, 6 others) and 3 with fixed
// formats. The lambdas inside the loops capture by copy, because they run after the loop variables
// are gone.
std::vector<FormCase> Cases() {
  std::vector<FormCase> cases;
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    const std::string f = format == kPixel24 ? " 24" : " 32";
    for (bool bilinear : {false, true}) {
      const std::string b = bilinear ? " bilinear" : " nearest";
      for (std::uint32_t target : {kPixel24, kPixel32}) {
        for (bool over : {false, true}) {
          // Both blits have the same signature, so one body serves them and the conditional picks
          // the function to call.
          cases.push_back(
              {(over ? "affine over" : "affine") + f + b + " onto " + std::to_string(target),
               [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
                 // A fresh generator from the seed is what makes two runs comparable. Each draw
                 // must stay independent of form, or the later images and settings would differ
                 // between the runs.
                 std::mt19937 random(seed);
                 const TestImage source = RandomImage(23, 17, format, &random);
                 TestImage d = RandomImage(width, 9, target, &random);
                 // The angle runs from -360.0 to 360.0 in 16.16, so either sense of rotation
                 // occurs.
                 const std::int32_t angle = Signed(random, 0x1680000);
                 // Scales run from 0.25 to just under 3.25, so both shrinking and enlarging occur.
                 const auto scale_x = 0x4000 + random() % 0x30000;
                 const auto scale_y = 0x4000 + random() % 0x30000;
                 // The levels are the ends of the range, their neighbours and the middle; 256 does
                 // not fit in a byte.
                 const std::uint32_t levels[] = {0, 1, 128, 255, 256};
                 const std::uint32_t level = levels[random() % 5];
                 // Anchors lie up to 30 pixels either way, often outside the destination, which is
                 // 9 rows high and as narrow as one column.
                 const std::int32_t ax = Signed(random, 30 << 16);
                 const std::int32_t ay = Signed(random, 30 << 16);
                 (over ? AffineBlitOver : AffineBlit)(d.view, ax, ay, source.view, 11 << 16,
                                                      8 << 16, angle, scale_x, scale_y, level,
                                                      bilinear, false, form);
                 return d.bytes;
               }});
        }
      }
      cases.push_back(
          {"vector warp" + f + b, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
             std::mt19937 random(seed);
             const TestImage source = RandomImage(width, 7, format, &random);
             const TestImage map = RandomVectorMap(width, 7, random);
             const TestImage second = RandomVectorMap(width, 7, random);
             TestImage d(width, 7, format);
             // 257 values, so that 256 itself can be drawn.
             const std::uint32_t level = random() % 257;
             // The second map is generated even when this draw leaves it out, so the number of
             // draws before this point does not depend on the choice.
             DisplaceThroughVectorMaps(d.view, source.view, map.view,
                                       random() % 2 ? &second.view : nullptr, level, bilinear,
                                       form);
             return d.bytes;
           }});
      cases.push_back(
          {"distance warp" + f + b, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
             std::mt19937 random(seed);
             // The image is larger than the window cut from it: two columns stay on the left and
             // right and one row above and below. A sample can thus leave the window and still
             // land on real pixels.
             const TestImage whole = RandomImage(width + 4, 9, format, &random);
             // The rectangle is inclusive, so columns 2..width + 1 and rows 1..7 give a window of
             // width x 7, the same size as the map and the destination.
             ImageDescriptor window = whole.view;
             ClipDescriptorToRect(&window,
                                  PixelRect{2, 1, static_cast<std::int32_t>(width) + 1, 7});
             TestImage map(width, 7, kPixelVectorDistance);
             // Fills the vectors with any 16-bit values, and the index bytes too, which the loop
             // below then brings into range.
             for (auto& byte : map.bytes) byte = static_cast<std::uint8_t>(random());
             // Distance indices 0-5, the last past the table.
             for (std::uint32_t y = 0; y < 7; ++y) {
               for (std::uint32_t x = 0; x < width; ++x) {
                 // A map pixel takes 6 bytes: the vector in the first four, then a 16-bit index
                 // with its low byte first.
                 map.view.Row(y)[x * 6 + 4] %= 6;
                 // With a random high byte the index would nearly always lie past the five
                 // factors, and the table would hardly be used.
                 map.view.Row(y)[x * 6 + 5] = 0;
               }
             }
             // Small factors keep many samples inside the source; any others reach the ends
             // of 16 bits.
             const auto half = [&random] {
               // The wide range includes +32768, which wraps to 0x8000, the same bits as -32768.
               // The generator is captured by reference so that each call moves it on.
               return static_cast<std::uint16_t>(Signed(random, random() % 2 ? 16 : 32768));
             };
             std::vector<std::uint32_t> factors(5);
             // Each factor packs two signed 16-bit halves into one word.
             for (auto& factor : factors) factor = half() | (std::uint32_t{half()} << 16);
             // The parameter is a global setting rather than an argument, so it has to be in place
             // before the warp is called.
             SetImageOpParameter(kDisplacementParameter, random() % 2);
             TestImage d(width, 7, format);
             DisplaceThroughDistanceMap(d.view, window, whole.view, map.view, factors.data(), 5,
                                        bilinear, form);
             // Puts the setting back, so that it does not carry over into the next run.
             SetImageOpParameter(kDisplacementParameter, 0);
             return d.bytes;
           }});
    }
    cases.push_back(
        {"mask to alpha" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
           std::mt19937 random(seed);
           const TestImage source = RandomImage(width, 3, format, &random);
           const TestImage mask = RandomImage(width, 3, kPixel8, &random);
           TestImage d = RandomImage(width, 3, kPixel32, &random);
           // The first setting runs from 0 to 8; the second from 1 to 255, with zero left out by
           // the added 1.
           TransitionMaskToAlpha(d.view, source.view, mask.view, random() % 9, 1 + random() % 255,
                                 form);
           return d.bytes;
         }});
    cases.push_back(
        {"draw through mask" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
           std::mt19937 random(seed);
           const TestImage source = RandomImage(width, 3, format, &random);
           const TestImage mask = RandomImage(width, 3, kPixel8, &random);
           TestImage d = RandomImage(width, 3, kPixel24, &random);
           // The first setting runs from 0 to 39, the other two over the whole byte range.
           DrawThroughTransitionMask(d.view, source.view, mask.view, random() % 40, random() % 256,
                                     random() % 256, form);
           return d.bytes;
         }});
    cases.push_back({"quad" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
                       std::mt19937 random(seed);
                       const TestImage source = RandomImage(13, 11, format, &random);
                       const std::uint32_t op = random() % 2;
                       // Op 0 needs a destination in the source's format here; op 1 is always
                       // given a 24-bit one, whichever format the source has.
                       TestImage d = RandomImage(width, 15, op == 0 ? format : kPixel24, &random);
                       QuadTransform t;
                       // Positions reach 20 columns and 10 rows to either side of the origin, so
                       // many quads are cut by the destination's edges or miss it.
                       t.position_x = Signed(random, 20 << 16);
                       t.position_y = Signed(random, 10 << 16);
                       t.anchor_x = 6 << 16;
                       t.anchor_y = 5 << 16;
                       // Scales run from 0.5 to just under 2.5.
                       t.scale_x = 0x8000 + random() % 0x20000;
                       t.scale_y = 0x8000 + random() % 0x20000;
                       t.translate_z = Signed(random, 100 << 16);
                       // Pitch and heading stay within 60.0 either way, short of turning the quad
                       // edge-on by themselves; bank takes a full turn either way.
                       t.pitch = Signed(random, 0x3C0000);
                       t.heading = Signed(random, 0x3C0000);
                       t.bank = Signed(random, 0x1680000);
                       // Draws each of the orders 0 to 11.
                       t.order = random() % 12;
                       t.distance = 200;
                       DrawQuad3D(d.view, source.view, t, op, random() % 257, form);
                       return d.bytes;
                     }});
    cases.push_back({"bicubic" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
                       std::mt19937 random(seed);
                       const TestImage source = RandomImage(11, 9, format, &random);
                       TestImage d(width, 8, format);
                       // Factors run from 0.3 to 3.63. They are computed before the call, so both
                       // forms get identical floats.
                       const float scale_x = 0.3f + static_cast<float>(random() % 1000) / 300.0f;
                       const float scale_y = 0.3f + static_cast<float>(random() % 1000) / 300.0f;
                       BicubicStretch(d.view, width / 2.0f, 4.1f, source.view, 5.3f, 4.7f, scale_x,
                                      scale_y, false, form);
                       return d.bytes;
                     }});
    cases.push_back(
        {"filtered stretch" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
           std::mt19937 random(seed);
           const TestImage source = RandomImage(19, 14, format, &random);
           TestImage d = RandomImage(width, 12, kPixel32, &random);
           // The rates are 16.16 and sit closely around one half (0x7FFF, 0x8000) and one (0xFFFF,
           // 0x10000), where an off-by-one in choosing a filter would show. The others reach from
           // 1/256 to 2.625.
           const std::uint32_t rates[] = {0x100,  0x3000, 0x7FFF,  0x8000,
                                          0xC000, 0xFFFF, 0x10000, 0x2A000};
           StretchCentredFiltered(d.view, source.view, rates[random() % 8], rates[random() % 8],
                                  form);
           return d.bytes;
         }});
    cases.push_back(
        {"bilinear stretch" + f, [=](KernelForm form, std::uint32_t seed, std::uint32_t width) {
           std::mt19937 random(seed);
           const TestImage source = RandomImage(9, 7, format, &random);
           TestImage d = RandomImage(width, 12, kPixel32, &random);
           // The same function as in the case above, but with rates from 1.0 to just under 5.0, so
           // these runs only enlarge or keep the size.
           StretchCentredFiltered(d.view, source.view, 0x10000 + random() % 0x40000,
                                  0x10000 + random() % 0x40000, form);
           return d.bytes;
         }});
  }
  cases.push_back(
      {"masked compose 32", [](KernelForm form, std::uint32_t seed, std::uint32_t width) {
         std::mt19937 random(seed);
         const TestImage source = RandomImage(width, 3, kPixel32, &random);
         const TestImage mask = RandomImage(width, 3, kPixel8, &random);
         TestImage d = RandomImage(width, 3, kPixel32, &random);
         MaskedCompose32(d.view, source.view, mask.view, form);
         return d.bytes;
       }});
  cases.push_back(
      {"masked compose onto 24", [](KernelForm form, std::uint32_t seed, std::uint32_t width) {
         std::mt19937 random(seed);
         const TestImage source = RandomImage(width, 3, kPixel32, &random);
         const TestImage mask = RandomImage(width, 3, kPixel8, &random);
         TestImage d = RandomImage(width, 3, kPixel24, &random);
         MaskedComposeOnto24(d.view, source.view, mask.view, random() % 256, form);
         return d.bytes;
       }});
  cases.push_back({"darken copy", [](KernelForm form, std::uint32_t seed, std::uint32_t width) {
                     std::mt19937 random(seed);
                     const TestImage source = RandomImage(width, 3, kPixel32, &random);
                     TestImage d = RandomImage(width, 3, kPixel32, &random);
                     // Levels run to 259, so values above a byte's range are compared as well.
                     DarkenCopyRows(d.view, source.view, random() % 260, form);
                     return d.bytes;
                   }});
  return cases;
}

// Runs 39 cases at 9 widths and 6 seeds, 2106 comparisons in all. The tables are built once,
// before the first case draws.
TEST(TransformFormsTest, ScalarAndSse2GiveTheSameBytes) {
  BuildImageTables();
  BuildWeightTable();
  for (const FormCase& c : Cases()) {
    // The small and odd widths leave pixels over after whole groups of 2, 4 or 8; 261 also goes
    // past 256 columns.
    for (std::uint32_t width : {1u, 2u, 3u, 5u, 8u, 17u, 31u, 40u, 261u}) {
      for (std::uint32_t seed = 0; seed < 6; ++seed) {
        // Mixing in the width gives each of the 54 pairs its own seed, such as 2 x 131 + 17 = 279.
        // The message below prints this mixed value, which can be passed straight to a case to
        // repeat it.
        const std::uint32_t s = seed * 131 + width;
        ASSERT_EQ(c.run(KernelForm::kScalar, s, width), c.run(KernelForm::kSse2, s, width))
            << c.name << " width " << width << " seed " << s;
      }
    }
  }
}

// Compares single samples rather than whole images, so a mismatch points at the sampler and not at
// a stretch that uses it.
TEST(TransformFormsTest, SamplersAgree) {
  BuildWeightTable();
  std::mt19937 random(9);
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    const TestImage source = RandomImage(37, 29, format, &random);
    for (int i = 0; i < 2000; ++i) {
      // Each side of the box is 1 to 65536, at most one whole in 16.16 and never zero.
      const ResampleBox box{static_cast<std::uint32_t>(1 + random() % 65536),
                            static_cast<std::uint32_t>(1 + random() % 65536)};
      // Positions run to just under 40.0 and 32.0 on a 37 x 29 source, so some samples fall about
      // three pixels past the right and bottom edges.
      const std::uint32_t u = random() % (40 << 16);
      const std::uint32_t v = random() % (32 << 16);
      ASSERT_EQ(SampleArea(source.view, box, u, v, KernelForm::kScalar),
                SampleArea(source.view, box, u, v, KernelForm::kSse2));
      ASSERT_EQ(SampleBoxAverage(source.view, box, u, v, KernelForm::kScalar),
                SampleBoxAverage(source.view, box, u, v, KernelForm::kSse2));
    }
  }
}

}  // namespace
}  // namespace kve
