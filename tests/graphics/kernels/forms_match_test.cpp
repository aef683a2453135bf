// Every kernel in its scalar and SSE2 forms, on random images of odd widths 1 to 67 (and a few
// even ones) with random levels and settings: both forms give the same bytes, row padding
// included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/filters/gradation_blur.h"
#include "graphics/filters/sine_wave.h"
#include "graphics/filters/tone_curve.h"
#include "graphics/image_library.h"
#include "graphics/kernels/blend_ops.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/colour_filters.h"
#include "graphics/kernels/coverage.h"
#include "graphics/kernels/mask_transfer.h"
#include "graphics/kernels/mosaic.h"
#include "graphics/kernels/outline_mask.h"
#include "graphics/kernels/shrink_kernels.h"
#include "graphics/kernels/transition_blend.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

// One run of a kernel: makes its images from the random source, runs the kernel in the form and
// returns every byte it may have written (destination padding included).
using KernelRun =
    std::function<std::vector<std::uint8_t>(KernelForm, std::mt19937&, std::uint32_t)>;

// A kernel under test with the name that a failure prints. The run must take all its random
// choices from the generator it is given, since the comparison depends on two runs making the same
// images and settings.
struct KernelCase {
  std::string name;
  KernelRun run;
};

// A number from 0 to bound - 1, taken with one draw. The bound must not be 0, because the
// remainder would then be undefined.
std::uint32_t Below(std::mt19937& random, std::uint32_t bound) {
  return static_cast<std::uint32_t>(random() % bound);
}
// One of the listed values, each position equally likely, so a value listed twice comes up twice
// as often. The list must not be empty, since its size becomes the bound of Below.
std::uint32_t Pick(std::mt19937& random, std::initializer_list<std::uint32_t> values) {
  return values.begin()[Below(random, static_cast<std::uint32_t>(values.size()))];
}
// Nine of the ten entries are fixed edge levels and the tenth is any level from 0 to 256. The
// tenth is drawn even when it is not picked, so every call takes two draws.
std::uint32_t AnyLevel(std::mt19937& random) {
  return Pick(random, {0, 1, 2, 127, 128, 129, 254, 255, 256, Below(random, 257u)});
}

// A kernel of (destination, source, value, level) on two images of the given formats.
template <typename Kernel>
KernelCase TwoImages(std::string name, std::uint32_t destination_format,
                     std::uint32_t source_format, Kernel kernel) {
  // Everything is captured by value, because the case runs after this function has returned. The
  // images are drawn in separate statements, destination first, and the kernel then draws its
  // settings from the same generator.
  return {name, [=](KernelForm form, std::mt19937& random, std::uint32_t width) {
            TestImage destination = RandomImage(width, 3, destination_format, &random);
            const TestImage source = RandomImage(width, 3, source_format, &random);
            kernel(destination.view, source.view, random, form);
            return destination.bytes;
          }};
}

// The order of the list matters when a failure is repeated: seeds are counted through the whole
// list, so a case added in the middle changes the seeds of those after it.
std::vector<KernelCase> Cases() {
  std::vector<KernelCase> cases;
  for (std::uint32_t format : {kPixel24, kPixel32}) {
    const std::string f = format == kPixel24 ? " 24" : " 32";
    cases.push_back(TwoImages(
        "coverage" + f, format, kPixel8,
        [](auto& d, auto& s, auto& r, auto form) { DrawCoverageWithColor(d, s, r(), form); }));
    cases.push_back(
        TwoImages("luminance" + f, kPixel8, format,
                  [](auto& d, auto& s, auto&, auto form) { LuminanceTo8(d, s, form); }));
    for (std::uint32_t to : {kPixel24, kPixel32}) {
      cases.push_back(
          TwoImages("channel view" + f, to, format, [](auto& d, auto& s, auto& r, auto form) {
            // Levels 0 to 3 only, which show a channel. From 4 up the function draws the source
            // instead.
            ComposeChannelView(d, s, Below(r, 4), form);
          }));
    }
    using Filter = void (*)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t,
                            std::uint32_t, KernelForm);
    const std::pair<const char*, Filter> filters[] = {{"subtract", SubtractColorFilter},
                                                      {"add", AddColorFilter},
                                                      {"monochrome", MonochromeFilter},
                                                      {"xor", XorColorFilter},
                                                      {"mix", MixColorFilter}};
    for (const auto& named : filters) {
      const char* const name = named.first;
      // A plain copy of the pointer for the lambdas to capture. The table it came from is gone by
      // the time the cases run.
      const Filter filter = named.second;
      cases.push_back(
          TwoImages(name + f, format, format, [filter](auto& d, auto& s, auto& r, auto form) {
            // The | 1 keeps the colour from ever being 0. The compiler may choose which of the two
            // draws comes first, but both forms pass through this same call. A seed can therefore
            // give other settings under another compiler.
            filter(d, s, r() | 1, AnyLevel(r), form);
          }));
      // In place, as the filter object runs them.
      cases.push_back(
          {std::string(name) + f + " in place",
           [format, filter](KernelForm form, std::mt19937& random, std::uint32_t width) {
             TestImage image = RandomImage(width, 3, format, &random);
             // Source and destination are the same pixels, so a form that wrote a pixel before it
             // had finished reading it would give different bytes.
             filter(image.view, image.view, random() | 1, AnyLevel(random), form);
             return image.bytes;
           }});
    }
    cases.push_back(
        TwoImages("mosaic" + f, format, format, [](auto& d, auto& s, auto& r, auto form) {
          // Level 256 is left out because the mosaic then keeps the destination, and two untouched
          // images would match without testing anything.
          const std::uint32_t level = Pick(r, {0, 1, 100, 255});
          // Blocks 1 to 5 and modes 0 and 1, the two modes the function accepts.
          MosaicImage(d, s, 1 + Below(r, 5), Below(r, 2), level, form);
        }));
    // The destination is as large as the source, so the halved image covers only part of it and
    // the rest is compared too.
    cases.push_back(TwoImages("halve" + f, format, format,
                              [](auto& d, auto& s, auto&, auto form) { HalveImage(d, s, form); }));
    cases.push_back(
        {"halve odd" + f, [format](KernelForm form, std::mt19937& random, std::uint32_t width) {
           // For an odd width this is half rounded up, as in 7 to 4, and 4 rows are likewise half
           // of 7 rounded up, so the last column and row have no partner. An even width gets one
           // column more than half, as in 8 to 5.
           TestImage destination = RandomImage(width / 2 + 1, 4, format, &random);
           const TestImage source = RandomImage(width, 7, format, &random);
           HalveImage(destination.view, source.view, form);
           return destination.bytes;
         }});
    cases.push_back(
        {"tone curve" + f, [format](KernelForm form, std::mt19937& random, std::uint32_t width) {
           ToneCurveList curves;
           // The first coordinate is 1 to 254, strictly inside the byte range, and the second is 0
           // to 255. The points are not sorted and two can share a first coordinate, so the curve
           // builder meets those inputs as well.
           const ToneCurvePoint via[3] = {{1 + Below(random, 254), Below(random, 256)},
                                          {1 + Below(random, 254), Below(random, 256)},
                                          {1 + Below(random, 254), Below(random, 256)}};
           curves.Build(1, via);
           TestImage destination = RandomImage(width, 3, format, &random);
           const TestImage source = RandomImage(width, 3, format, &random);
           // The curve is looked up under the number 1 it was built with. The list is a local that
           // outlives this call, so a pointer into it stays valid while the kernel runs.
           BlendThroughToneCurve(destination.view, source.view, random(), AnyLevel(random),
                                 curves.Find(1), random(), 8, AnyLevel(random), false, form);
           return destination.bytes;
         }});
    for (std::uint32_t border : {0u, 1u}) {
      for (bool columns : {false, true}) {
        cases.push_back(
            {(columns ? "blur columns" : "blur rows") + f + " border " + std::to_string(border),
             [=](KernelForm form, std::mt19937& random, std::uint32_t width) {
               // Heights run from 1 to 9, so the column blur also meets images of a single row.
               const std::uint32_t height = 1 + Below(random, 9);
               TestImage destination = RandomImage(width, height, format, &random);
               const TestImage source = RandomImage(width, height, format, &random);
               // Small levels are mixed with ones far above the greatest height of 9, and 255 and
               // 256 also exceed the greatest width of 67. Level 0 is not tried.
               const std::uint32_t level = Pick(random, {1, 2, 3, 5, 40, 255, 256});
               (columns ? BoxBlurColumns : BoxBlurRows)(destination.view, source.view, level,
                                                        border, false, form);
               return destination.bytes;
             }});
      }
    }
    cases.push_back(
        {"sine wave" + f, [format](KernelForm form, std::mt19937& random, std::uint32_t width) {
           // The destination is 0 to 8 pixels wider than the source, so the columns beyond the
           // source's width are compared too.
           TestImage destination = RandomImage(width + Below(random, 9), 5, format, &random);
           const TestImage source = RandomImage(width, 5, format, &random);
           // The casts come before the subtractions, because an unsigned 20 - 50 would wrap to a
           // huge number instead of giving -30. The ranges are -50 to 49 and -35000 to 34999.
           SineWaveDistort(destination.view, source.view, Below(random, 40),
                           static_cast<std::int32_t>(Below(random, 100)) - 50,
                           static_cast<std::int32_t>(Below(random, 70000)) - 35000, false, form);
           return destination.bytes;
         }});
  }
  // The inversion works on the destination alone. The source that TwoImages makes is not used.
  cases.push_back(TwoImages("invert", kPixel8, kPixel8,
                            [](auto& d, auto&, auto&, auto form) { InvertMask8(d, form); }));
  cases.push_back(
      TwoImages("alpha from mask", kPixel32, kPixel8,
                [](auto& d, auto& s, auto& r, auto form) { AlphaFromMask8(d, s, r(), form); }));
  cases.push_back(
      TwoImages("fill through mask", kPixel24, kPixel8, [](auto& d, auto& s, auto& r, auto form) {
        // The shifts 8 and 20 go beyond the eight bits of a mask byte, past the range of 0 to 7.
        FillColorThroughMask(d, r(), s, Pick(r, {0, 1, 3, 7, 8, 20}), AnyLevel(r), form);
      }));
  cases.push_back(
      TwoImages("extract alpha", kPixel8, kPixel32,
                [](auto& d, auto& s, auto&, auto form) { ExtractAlphaTo8(d, s, form); }));
  // This builds its own images because TwoImages makes one source and the mix needs two. Both are
  // 32-bit, as a mixed pair is refused.
  cases.push_back({"mix alphas", [](KernelForm form, std::mt19937& random, std::uint32_t width) {
                     TestImage destination = RandomImage(width, 3, kPixel8, &random);
                     const TestImage first = RandomImage(width, 3, kPixel32, &random);
                     const TestImage second = RandomImage(width, 3, kPixel32, &random);
                     AlphaToMask(destination.view, first.view, &second.view, AnyLevel(random),
                                 form);
                     return destination.bytes;
                   }});
  cases.push_back(
      TwoImages("copy alpha with colour", kPixel32, kPixel32,
                [](auto& d, auto& s, auto& r, auto form) { CopyAlphaWithColor(d, s, r(), form); }));
  cases.push_back(TwoImages(
      "mix 555", kPixel555, kPixel555,
      [](auto& d, auto& s, auto& r, auto form) { MixColor555(d, s, r(), AnyLevel(r), form); }));
  using Blend = void (*)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t, KernelForm);
  const std::pair<const char*, Blend> blends[] = {
      {"screen", ComposeScreen}, {"overlay", ComposeOverlay}, {"hard light", ComposeHardLight}};
  for (const auto& named : blends) {
    const char* const name = named.first;
    const Blend blend = named.second;
    for (std::uint32_t source : {kPixel24, kPixel32}) {
      cases.push_back(TwoImages(
          name + std::string(source == kPixel24 ? " 24" : " 32"), kPixel24, source,
          [blend](auto& d, auto& s, auto& r, auto form) { blend(d, s, AnyLevel(r), form); }));
    }
  }
  // The case name carries the number of the format constant, not its bit depth.
  for (std::uint32_t destination : {kPixel8, kPixel24, kPixel32}) {
    cases.push_back(TwoImages("erase by alpha onto " + std::to_string(destination), destination,
                              kPixel32, [](auto& d, auto& s, auto& r, auto form) {
                                ComposeEraseByAlpha(d, s, AnyLevel(r), form);
                              }));
  }
  const std::pair<std::uint32_t, std::uint32_t> masked[] = {
      {kPixel32, kPixel24}, {kPixel32, kPixel32}, {kPixel8, kPixel8}};
  for (const auto& formats : masked) {
    const std::uint32_t destination_format = formats.first;
    const std::uint32_t source_format = formats.second;
    for (std::uint32_t mask_format : {kPixel8, kPixel32}) {
      // The three digits are the format numbers of destination, source and mask, in that order.
      cases.push_back({"mask transfer " + std::to_string(destination_format) +
                           std::to_string(source_format) + std::to_string(mask_format),
                       [=](KernelForm form, std::mt19937& random, std::uint32_t width) {
                         TestImage destination = RandomImage(width, 3, destination_format, &random);
                         const TestImage source = RandomImage(width, 3, source_format, &random);
                         const TestImage mask = RandomImage(width, 3, mask_format, &random);
                         // The two mask formats have separate kernels, and only the 32-bit one
                         // takes a level. The extra draw does no harm, since both forms of a case
                         // take the same branch.
                         if (mask_format == kPixel32) {
                           ApplyMask32(destination.view, source.view, mask.view, AnyLevel(random),
                                       form);
                         } else {
                           ApplyMask(destination.view, source.view, mask.view, form);
                         }
                         return destination.bytes;
                       }});
    }
  }
  cases.push_back(
      {"transition blend", [](KernelForm form, std::mt19937& random, std::uint32_t width) {
         TestImage destination = RandomImage(width, 3, kPixel24, &random);
         const TestImage source = RandomImage(width, 3, kPixel24, &random);
         const TestImage mask = RandomImage(width, 3, kPixel8, &random);
         // The list holds 0 twice, so it comes up in two of seven picks, and 300 lies above the
         // usual top of 256.
         TransitionBlend(destination.view, source.view, mask.view, Below(random, 16),
                         AnyLevel(random), Pick(random, {0, 0, 1, 100, 255, 256, 300}), form);
         return destination.bytes;
       }});
  cases.push_back({"outline mask", [](KernelForm form, std::mt19937& random, std::uint32_t width) {
                     // The outline needs room around the source: 16 more columns, and 20 rows for
                     // a source of 4.
                     TestImage destination = RandomImage(width + 16, 20, kPixel8, &random);
                     const TestImage source = RandomImage(width, 4, kPixel32, &random);
                     // Widths 1 to 3 are the accepted ones. A refused call would leave both
                     // destinations alike and the comparison would prove nothing.
                     DrawOutlineMask(destination.view, source.view, 1 + Below(random, 3), form);
                     return destination.bytes;
                   }});
  cases.push_back({"zoom splat", [](KernelForm form, std::mt19937& random, std::uint32_t width) {
                     // The images are one pixel wider than asked, because the kernel draws nothing
                     // below 2 x 2 and the smallest width is 1. The destination starts at the
                     // constant fill, so any pixel left unwritten shows the same byte in both
                     // forms.
                     TestImage destination(width + 1, 6, kPixel24);
                     const TestImage source = RandomImage(width + 1, 6, kPixel24, &random);
                     // The bound of 65537 lets the shrinks reach 65536, the largest one accepted.
                     ZoomSplatImage(destination.view, source.view, Below(random, 65537),
                                    Below(random, 65537), AnyLevel(random), form);
                     return destination.bytes;
                   }});
  return cases;
}

TEST(KernelFormsTest, Sse2MatchesScalar) {
  // There is no fixture here, so the tables are built once, before the first case runs.
  BuildImageTables();
  std::vector<std::uint32_t> widths;
  // An SSE2 register holds 16 bytes, so an odd width always leaves pixels over at the end of a
  // row.
  for (std::uint32_t width = 1; width <= 67; width += 2) widths.push_back(width);
  // With 4-byte pixels, the widths from 4 up fill whole registers and leave no remainder, the case
  // that the odd widths cannot reach.
  for (std::uint32_t width : {2u, 4u, 8u, 16u, 64u}) widths.push_back(width);
  std::uint32_t seed = 1;
  for (const KernelCase& c : Cases()) {
    for (std::uint32_t width : widths) {
      // The seed goes on rising and is never reset, so no two runs share one. The 39 widths with 3
      // rounds each use 117 seeds for every case.
      for (int round = 0; round < 3; ++round, ++seed) {
        std::mt19937 scalar_random(seed);
        // A second generator with the same seed makes the SSE2 run draw the same images and
        // settings. Sharing one generator would give it the numbers that follow the scalar run's.
        std::mt19937 sse2_random(seed);
        const std::vector<std::uint8_t> scalar = c.run(KernelForm::kScalar, scalar_random, width);
        const std::vector<std::uint8_t> sse2 = c.run(KernelForm::kSse2, sse2_random, width);
        // The first difference ends the whole test. The name, width and seed in the message are
        // enough to run the failing pair again by itself.
        ASSERT_EQ(scalar, sse2) << c.name << " width " << width << " seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace kve
