/*
 * Blurs an image along its rows, its columns or both, with a window whose radius comes from the
 * level. Each single-direction blur goes through RunPass, which validates, copies the source if it
 * overlaps the destination, then splits the work into bands or calls a kernel. PassBand leads each
 * band back into RunPass with splitting off. A blur in both directions uses the vector form's
 * single sweep when SweepsAlone allows it, and otherwise two passes through a temporary image.
 */
#include "graphics/filters/gradation_blur.h"

#include <algorithm>

#include "graphics/band_job.h"
#include "graphics/compose.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

struct PassParameters {
  std::uint32_t level;
  std::uint32_t border;
  std::uint32_t split;
  KernelForm form;
};

// The window covers n = 2 x radius + 1 pixels, and the second value is 131072 / n rounded down,
// plus 2. Level 1 gives n = 3 and 43692; levels 255 and 256 both give radius 255, n = 511 and 258.
BlurWindow BlurWindowOf(std::uint32_t level) {
  const std::uint32_t radius = std::min<std::uint32_t>(level, 255);
  const std::uint32_t n = 2 * radius + 1;
  return {radius, (2 * n + 131072) / n};
}

// Declared ahead because PassBand and RunPass call each other.
std::uint32_t RunPass(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t level, std::uint32_t border, bool parallel, KernelForm form,
                      std::uint32_t split);

std::uint32_t PassBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  const ImageDescriptor* band = FetchNextBand(nullptr, 0, job);
  if (band == nullptr) return 0;
  const auto& p = *static_cast<const PassParameters*>(job->parameters);
  // The result can be dropped: RunPass checked level, formats and sizes on the whole images before
  // splitting them.
  RunPass(band[0], band[1], p.level, p.border, false, p.form, p.split);
  return 1;
}

// The bytes an image's rows span, as [first, last).
void ByteSpan(const ImageDescriptor& image, const std::uint8_t** first, const std::uint8_t** last) {
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.width) * image.bytes_per_pixel;
  // The height must be at least 1, or the unsigned subtraction wraps; callers rule out empty
  // images first. With a negative pitch the last row lies lowest in memory: height 3 and pitch -16
  // give -32, so the span starts 32 bytes before pixels.
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(image.height - 1) * image.pitch;
  *first = image.pixels + std::min<std::ptrdiff_t>(0, down);
  *last = image.pixels + std::max<std::ptrdiff_t>(0, down) + row;
}

// Compares whole spans, padding included, so two side-by-side views of one surface count as
// overlapping even when they have no pixel in common.
bool SharePixels(const ImageDescriptor& a, const ImageDescriptor& b) {
  const std::uint8_t *a_first, *a_last, *b_first, *b_last;
  ByteSpan(a, &a_first, &a_last);
  ByteSpan(b, &b_first, &b_last);
  return a_first < b_last && b_first < a_last;
}

std::uint32_t RunPass(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t level, std::uint32_t border, bool parallel, KernelForm form,
                      std::uint32_t split) {
  if (level > 256) return kImageLevelTooHigh;
  if (destination.format != source.format || destination.width != source.width ||
      destination.height != source.height) {
    return kImageFormatOrSizeDiffer;
  }
  // An empty or missing image counts as success, but only after the level, format and size checks
  // have passed.
  if (destination.pixels == nullptr || source.pixels == nullptr || source.width == 0 ||
      source.height == 0) {
    return kImageOk;
  }
  // Other formats are not blurred: at a level above 0 they end in kImageOk with the destination
  // untouched.
  const bool blurred = level != 0 && (source.format == kPixel24 || source.format == kPixel32);
  const bool same = destination.pixels == source.pixels && destination.pitch == source.pitch;
  // Level 0 onto the very same pixels and pitch needs no copy, since each pixel would be replaced
  // by itself. This test precedes the split, so all bands read one intact source.
  if ((blurred || (level == 0 && !same)) && SharePixels(destination, source)) {
    // A pass reads source pixels around those it writes (and a copy between overlapping views
    // reads rows it has written): it works from a copy.
    ImageDescriptor copy;
    if (!AllocImage(&copy, source.width, source.height, source.format))
      return kImageDestinationFormat;
    CopyRows(copy, source);
    // Recurses only once, because the newly allocated copy does not overlap the destination.
    const std::uint32_t result = RunPass(destination, copy, level, border, parallel, form, split);
    FreeImage(&copy);
    return result;
  }
  if (parallel) {
    const ImageDescriptor inputs[2] = {destination, source};
    const PassParameters parameters{level, border, split, form};
    // The split value sets the band direction here and picks the kernel below, so row passes get
    // bands of rows and column passes bands of columns. If no parallel run takes place, the whole
    // image is handled on this thread.
    if (RunBandParallel(PassBand, inputs, 2, source, kBandTableNone, nullptr, &parameters, split)) {
      return kImageOk;
    }
  }
  if (level == 0) {
    CopyConvertPixels(destination, source, 0);
    return kImageOk;
  }
  if (!blurred) return kImageOk;
  const BlurPasses& passes = form == KernelForm::kScalar ? ScalarBlurPasses() : Sse2BlurPasses();
  (split == kSplitRows ? passes.rows : passes.columns)(destination, source, BlurWindowOf(level),
                                                       border);
  return kImageOk;
}

// Whether both passes can run as the vector form's one sweep on this thread: a blur of a valid
// pair that would not be split into bands, in place or between pixels that do not overlap.
bool SweepsAlone(const ImageDescriptor& destination, const ImageDescriptor& source,
                 std::uint32_t level, KernelForm form) {
  if (form == KernelForm::kScalar || level == 0 || level > 256) return false;
  if (destination.format != source.format || destination.width != source.width ||
      destination.height != source.height) {
    return false;
  }
  if (destination.pixels == nullptr || source.pixels == nullptr || source.width == 0 ||
      source.height == 0 || (source.format != kPixel24 && source.format != kPixel32)) {
    return false;
  }
  const bool same = destination.pixels == source.pixels && destination.pitch == source.pitch;
  // Exactly the same view is accepted, but a partial overlap is left to RunPass, which makes a
  // copy.
  if (!same && SharePixels(destination, source)) return false;
  std::uint32_t bands = 0;
  std::uint32_t band_size = 0;
  // Only the zero result matters, meaning no split; the band count and size are discarded.
  return DecideBandSplit(&bands, &band_size, source, kSplitRows) == 0;
}

}  // namespace

std::uint32_t BoxBlurRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t level, std::uint32_t border, bool parallel,
                          KernelForm form) {
  return RunPass(destination, source, level, border, parallel, form, kSplitRows);
}

std::uint32_t BoxBlurColumns(const ImageDescriptor& destination, const ImageDescriptor& source,
                             std::uint32_t level, std::uint32_t border, bool parallel,
                             KernelForm form) {
  return RunPass(destination, source, level, border, parallel, form, kSplitColumns);
}

std::uint32_t BoxBlurBoth(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t level, std::uint32_t border, KernelForm form) {
  if (SweepsAlone(destination, source, level, form)) {
    return Sse2BlurBoth(destination, source, BlurWindowOf(level), border) ? kImageOk
                                                                          : kImageDestinationFormat;
  }
  // The row pass fills the temporary and the column pass reads it, so the destination may be the
  // source itself. It takes the destination's shape, which lets the first pass detect a source
  // that differs.
  ImageDescriptor temporary;
  if (!AllocImage(&temporary, destination.width, destination.height, destination.format)) {
    return kImageDestinationFormat;
  }
  std::uint32_t result = BoxBlurRows(temporary, source, level, border, true, form);
  // A failed row pass skips the column pass, leaving the destination unwritten, but the temporary
  // is still freed.
  if (result == kImageOk)
    result = BoxBlurColumns(destination, temporary, level, border, true, form);
  FreeImage(&temporary);
  return result;
}

std::uint32_t GradationBlur(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t type, std::uint32_t level, KernelForm form) {
  if (type > 5) return kImageGradientType;
  // The low bit of the type is the border mode and the remaining bits the direction: type 3 blurs
  // columns with border 1, type 4 both ways with border 0.
  const std::uint32_t border = type & 1;
  if (type < 2) return BoxBlurRows(destination, source, level, border, true, form);
  if (type < 4) return BoxBlurColumns(destination, source, level, border, true, form);
  return BoxBlurBoth(destination, source, level, border, form);
}

}  // namespace kve
