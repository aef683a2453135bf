// imageop's rows for tone curves, wave tables, the colour, mask and blend kernels, the blur,
// the transition blends, the mask transfers and the sine wave.
#include "graphics/filters/filter_image.h"
#include "graphics/filters/gradation_blur.h"
#include "graphics/filters/masked_transfer.h"
#include "graphics/filters/sine_wave.h"
#include "graphics/filters/tone_curve.h"
#include "graphics/graphic_mngr.h"
#include "graphics/kernels/blend_ops.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/colour_filters.h"
#include "graphics/kernels/coverage.h"
#include "graphics/kernels/mask_transfer.h"
#include "graphics/kernels/mosaic.h"
#include "graphics/kernels/outline_mask.h"
#include "graphics/kernels/shrink_kernels.h"
#include "graphics/kernels/transition_blend.h"
#include "graphics/waves/wave_tables.h"
#include "tools/imageop/image_op_arguments.h"

namespace kve::tools::imageop {
namespace {

// The rows that work on the manager itself go through here, so a missing manager ends the step
// with a StepError instead of a null dereference. The pointer is fetched anew on each call and not
// cached.
DCGraphicMngr& Manager() {
  DCGraphicMngr* manager = GetGraphicMngr();
  if (manager == nullptr) throw StepError("no graphics manager");
  return *manager;
}

// A kernel of (destination, source, colour, level).
template <void (*kFilter)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t,
                          std::uint32_t, KernelForm)>
ImageOpRow ColourFilter(std::string_view name) {
  // The kernel is a template argument and so a compile-time constant, which lets the lambda call
  // it without capturing anything. A kernel fits this helper if its signature matches the pointer
  // type above exactly, void result included.
  return Op(name, [](const Bitmap& destination, const Bitmap& source, std::uint32_t colour,
                     std::uint32_t level) {
    // The kernel form is fixed to SSE2 here, so a script has no argument with which to pick
    // another one. The images are passed as Bitmap where the kernel takes an ImageDescriptor,
    // which relies on the conversion Bitmap offers.
    kFilter(destination, source, colour, level, KernelForm::kSse2);
  });
}

// A kernel of (destination, source, level).
template <void (*kBlend)(const ImageDescriptor&, const ImageDescriptor&, std::uint32_t, KernelForm)>
ImageOpRow LevelKernel(std::string_view name) {
  // This is the same scheme as ColourFilter, for kernels without a colour. The two helpers are
  // separate because the lambda's parameter list has to differ: the colour and the level are both
  // u32, so a surplus argument could not be told apart by its type.
  return Op(name, [](const Bitmap& destination, const Bitmap& source, std::uint32_t level) {
    kBlend(destination, source, level, KernelForm::kSse2);
  });
}

// The vector is a function-local static, filled on the first call and constant afterwards. A new
// kernel is added as one more entry here, through a helper if its signature fits and through a
// lambda of its own if not.
const std::vector<ImageOpRow>& Rows() {
  static const std::vector<ImageOpRow> rows = {
      // Tone curves: the via-points are a table of six values, x and y for red, green, blue.
      Op("BuildToneCurve",
         [](std::uint32_t id, const Table& via) {
           // The count is checked before the table is indexed, since operator[] does no bounds
           // check and the last point reads element 5. A table given as `none` is empty and is
           // refused here too.
           if (via.values.size() != 6) throw StepError("via-points are six values");
           // The values are taken in pairs: a table of 10, 20, 30, 40, 50, 60 gives red (10, 20),
           // green (30, 40) and blue (50, 60). The array lives until the call below returns.
           const ToneCurvePoint points[3] = {{via.values[0], via.values[1]},
                                             {via.values[2], via.values[3]},
                                             {via.values[4], via.values[5]}};
           return BuildToneCurve(id, points);
         }),
      Op("DeleteToneCurve", [](std::uint32_t id) { return Manager().DeleteToneCurve(id); }),
      Op("ApplyToneCurve",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t mono_colour,
            std::uint32_t mono_level, std::uint32_t curve, std::uint32_t overlay, std::uint32_t op,
            std::uint32_t level) {
           // The curve is handed on as the number from the script, while BlendThroughToneCurve
           // below takes the result of a lookup. The four u32 values after the source are easy to
           // swap without a compile error, so their order has to follow the function's own.
           return ApplyToneCurve(destination, source, mono_colour, mono_level, curve, overlay, op,
                                 level);
         }),
      // The curve is named by its id.
      Op("BlendThroughToneCurve",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t mono_colour,
            std::uint32_t mono_level, std::uint32_t curve, std::uint32_t overlay, std::uint32_t op,
            std::uint32_t level, bool parallel) {
           // The id is resolved through the manager while the arguments are evaluated, so a
           // missing manager throws before the blend has touched the destination.
           return BlendThroughToneCurve(destination, source, mono_colour, mono_level,
                                        Manager().FindToneCurve(curve), overlay, op, level,
                                        parallel);
         }),
      Op("FilterImage",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t type,
            std::uint32_t colour, std::uint32_t level, bool parallel) {
           return FilterImage(destination, source, type, colour, level, parallel);
         }),
      Op("HalveImage",
         [](const Bitmap& destination, const Bitmap& source) { HalveImage(destination, source); }),
      Op("ExtractAlphaTo8", [](const Bitmap& destination,
                               const Bitmap& source) { ExtractAlphaTo8(destination, source); }),
      Op("AlphaToMask",
         [](const Bitmap& destination, const Bitmap& source, const OptionalBitmap& second,
            std::uint32_t level) { return AlphaToMask(destination, source, second.get(), level); }),
      Op("ExtractAlphaIntoMask",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            const OptionalBitmap& second, std::uint32_t level) {
           // The second image is optional: the word `none` is parsed to an empty OptionalBitmap,
           // and get() passes that state on to the function. The position is signed, so negative
           // coordinates can be given.
           return ExtractAlphaIntoMask(destination, x, y, source, second.get(), level);
         }),
      Op("CopyAlphaWithColor",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t colour) {
           // The call is a plain statement with no return, so this lambda yields void and the row
           // has no result value to hand back. Its effect shows in the destination bitmap alone.
           CopyAlphaWithColor(destination, source, colour);
         }),
      Op("ZoomSplatImage",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t shrink_x,
            std::uint32_t shrink_y, std::uint32_t level) {
           ZoomSplatImage(destination, source, shrink_x, shrink_y, level);
         }),
      // Wave tables.
      Op("GenerateWaveTable",
         [](std::uint32_t slot, std::uint32_t period, std::int32_t amplitude, std::uint32_t blank,
            std::uint32_t repeat) {
           return GenerateWaveTable(slot, period, amplitude, blank, repeat);
         }),
      Op("GenerateFadingWaveTable",
         [](std::uint32_t slot, std::uint32_t period, std::int32_t amplitude, std::uint32_t fade_in,
            std::uint32_t fade_out, std::uint32_t blank, std::uint32_t repeat) {
           // The two fade lengths sit between the amplitude and the blank, where GenerateWaveTable
           // above has nothing. A script line changed from one row to the other must therefore
           // insert them in the middle, not append them.
           return GenerateFadingWaveTable(slot, period, amplitude, fade_in, fade_out, blank,
                                          repeat);
         }),
      Op("CheckWaveSpan",
         [](std::uint32_t slot, std::int32_t phase, std::uint32_t count) {
           // The function reports through a pointer as well as through its return value. The row
           // passes on the return value, and what is written to this local is dropped.
           std::uint32_t fits = 0;
           return Manager().CheckWaveSpan(&fits, slot, phase, count);
         }),
      Op("ReadWaveOffsets",
         [](std::uint32_t slot, std::int32_t phase, std::int32_t level, std::uint32_t count) {
           // The limit is tested before the buffer is allocated, so a mistyped count ends in a
           // clear error and not in a huge allocation. At the limit of 16777216 the buffer takes
           // 67108864 values, or 256 MiB.
           if (count > (1u << 24)) throw StepError("too many offsets to read");
           // The buffer has four u32 values for each unit of count, so a count of 10 allocates 40.
           // It starts out zeroed and is released when the lambda ends.
           std::vector<std::uint32_t> out(std::size_t{count} * 4);
           // What reaches the row is the function's return value. The offsets themselves stay in
           // the local buffer and are not printed or kept.
           return ReadWaveOffsets(out.data(), slot, phase, level, count);
         }),
      // Colour and mask kernels.
      Op("DrawCoverageWithColor",
         [](const Bitmap& destination, const Bitmap& coverage, std::uint32_t colour) {
           DrawCoverageWithColor(destination, coverage, colour);
         }),
      Op("DrawOutlineMask",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t width) {
           return DrawOutlineMask(destination, source, width);
         }),
      Op("LuminanceTo8", [](const Bitmap& destination,
                            const Bitmap& source) { return LuminanceTo8(destination, source); }),
      Op("InvertMask8", [](const Bitmap& image) { return InvertMask8(image); }),
      LevelKernel<ComposeChannelView>("ComposeChannelView"),
      Op("AlphaFromMask8",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t colour) {
           AlphaFromMask8(destination, source, colour);
         }),
      Op("FillColorThroughMask",
         [](const Bitmap& destination, std::uint32_t colour, const Bitmap& mask,
            std::uint32_t shift, std::uint32_t level) {
           // The colour comes before the mask here, unlike in the other rows with a colour, where
           // it follows the images. The script has to give its arguments in this order.
           FillColorThroughMask(destination, colour, mask, shift, level);
         }),
      ColourFilter<SubtractColorFilter>("SubtractColorFilter"),
      ColourFilter<AddColorFilter>("AddColorFilter"),
      ColourFilter<MonochromeFilter>("MonochromeFilter"),
      ColourFilter<XorColorFilter>("XorColorFilter"),
      ColourFilter<MixColorFilter>("MixColorFilter"),
      ColourFilter<MixColor555>("MixColor555"),
      Op("MosaicImage",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t block,
            std::uint32_t mode,
            std::uint32_t level) { return MosaicImage(destination, source, block, mode, level); }),
      // The gradation blur.
      Op("GradationBlur",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t type,
            std::uint32_t level) { return GradationBlur(destination, source, type, level); }),
      Op("BoxBlurRows",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t level,
            std::uint32_t border,
            bool parallel) { return BoxBlurRows(destination, source, level, border, parallel); }),
      Op("BoxBlurColumns",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t level,
            std::uint32_t border, bool parallel) {
           // The row and column passes both offer a parallel flag, so the two ways of running a
           // pass can be compared on the same input. BoxBlurBoth below has no such flag.
           return BoxBlurColumns(destination, source, level, border, parallel);
         }),
      Op("BoxBlurBoth",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t level,
            std::uint32_t border) { return BoxBlurBoth(destination, source, level, border); }),
      // Transition blends, blend operations, mask transfers and the sine wave.
      Op("TransitionBlend",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t shift, std::uint32_t level, std::uint32_t transparency) {
           return TransitionBlend(destination, source, mask, shift, level, transparency);
         }),
      Op("TransitionBlendPlain",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t shift, std::uint32_t level) {
           // The arguments are those of TransitionBlend without the final transparency, so the
           // same script values can drive both rows once the last one is left off.
           return TransitionBlendPlain(destination, source, mask, shift, level);
         }),
      LevelKernel<ComposeScreen>("ComposeScreen"),
      LevelKernel<ComposeEraseByAlpha>("ComposeEraseByAlpha"),
      LevelKernel<ComposeOverlay>("ComposeOverlay"),
      LevelKernel<ComposeHardLight>("ComposeHardLight"),
      Op("ApplyMask32",
         [](const Bitmap& destination, const Bitmap& source, const Bitmap& mask,
            std::uint32_t level) { return ApplyMask32(destination, source, mask, level); }),
      Op("ApplyMask", [](const Bitmap& destination, const Bitmap& source,
                         const Bitmap& mask) { return ApplyMask(destination, source, mask); }),
      Op("MaskedTransfer",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            const Bitmap& mask, std::uint32_t shift, std::uint32_t level,
            std::uint32_t transparency, bool mask_at_destination) {
           return MaskedTransfer(destination, x, y, source, mask, shift, level, transparency,
                                 mask_at_destination);
         }),
      Op("SineWaveDistort",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t period,
            std::int32_t phase, std::int32_t amplitude, bool parallel) {
           // The period is unsigned and so refuses a minus sign with a nonzero value, while the
           // phase and the amplitude are signed and may be negative.
           SineWaveDistort(destination, source, period, phase, amplitude, parallel);
         }),
  };
  return rows;
}

}  // namespace

// The span points into the static vector and owns nothing. It stays valid after this call because
// Rows() never rebuilds or resizes that vector.
std::span<const ImageOpRow> EffectImageOps() { return Rows(); }

}  // namespace kve::tools::imageop
