/*
 * Checks the formats of the images handed in, cuts them to the area they share and passes that
 * area line by line to a row kernel in the scalar or SSE2 form. The entry points that combine
 * images narrow copies of the descriptors, so the caller's own stay as they were; when the
 * narrowing returns false, no row runs. Refusals come back as a result code from some functions,
 * while others simply return. ExtractAlphaIntoMask is the one that places its source at an offset:
 * it does the clipping itself, then hands the pixels to AlphaToMask and clears the rest.
 */
#include "graphics/kernels/channel_kernels.h"

#include <algorithm>

#include "graphics/compose.h"
#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

// Any form other than kScalar gets the SSE2 table, so both tables have to offer each row with the
// same meaning.
const ChannelRows& RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarChannelRows() : Sse2ChannelRows();
}

// Height and width come from the destination alone, so both images must already be narrowed to
// their common area; a smaller source would be read past its end. The extra values go unchanged to
// each row, after the width.
template <typename Row, typename... Values>
void RunRows(Row row, const ImageDescriptor& destination, const ImageDescriptor& source,
             Values... values) {
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), destination.width, values...);
  }
}

bool IsColour(const ImageDescriptor& image) {
  return image.format == kPixel24 || image.format == kPixel32;
}

}  // namespace

std::uint32_t LuminanceTo8(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                           KernelForm form) {
  // The formats are tested before the narrowing, so a wrong format is reported even where the
  // images share no pixels.
  if (destination_in.format != kPixel8) return kImageDestinationFormat;
  if (!IsColour(source_in)) return kImageFormatsDiffer;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return kImageOk;
  const ChannelRows& rows = RowsOf(form);
  // Both rows have the same signature, so the source format alone decides whether the fourth byte
  // scales the grey level.
  RunRows(source.format == kPixel24 ? rows.luminance24 : rows.luminance32, destination, source);
  return kImageOk;
}

bool InvertMask8(const ImageDescriptor& image, KernelForm form) {
  if (image.format != kPixel8) return false;
  // An image without pixels counts as inverted: the format was right and there is no row to touch.
  if (image.pixels == nullptr) return true;
  for (std::uint32_t y = 0; y < image.height; ++y) RowsOf(form).invert8(image.Row(y), image.width);
  return true;
}

void ComposeChannelView(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                        std::uint32_t level, KernelForm form) {
  // This test comes before the format checks, so at levels 4 and above ComposeOver gets the
  // descriptors as they were passed. Below 4 the level is the number of the view and no longer a
  // strength.
  if (level >= 4) {
    ComposeOver(destination_in, source_in);
    return;
  }
  if (!IsColour(destination_in) || !IsColour(source_in)) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  RunRows(RowsOf(form).channel_view, destination, source, level);
}

void AlphaFromMask8(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                    std::uint32_t colour, KernelForm form) {
  if (destination_in.format != kPixel32 || source_in.format != kPixel8) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  RunRows(RowsOf(form).alpha_from_mask8, destination, source, colour);
}

void FillColorThroughMask(const ImageDescriptor& destination_in, std::uint32_t colour,
                          const ImageDescriptor& mask_in, std::uint32_t shift, std::uint32_t level,
                          KernelForm form) {
  if (destination_in.format != kPixel24 || mask_in.format != kPixel8) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor mask = mask_in;
  if (!NarrowToCommonArea(&destination, &mask)) return;
  // From a shift of 9 on, the weight's sign and its soft band no longer depend on the shift,
  // and from level 256 on every weight is below 1: the bounds keep 32-bit arithmetic exact.
  shift = std::min<std::uint32_t>(shift, 16);
  // The level is capped before the bias is formed: at shift 16 and level 256 the product is 65537
  // x 256 = 16777472, well inside 32 bits.
  level = std::min<std::uint32_t>(level, 256);
  // The bias holds the part of the weight that is the same for all pixels, so a row only adds it
  // to mask << shift. With shift 3 and level 128 it is 256 - 9 x 128 = -896: mask 112 gives weight
  // 0 (the colour), 128 gives 128 (halfway) and 144 gives 256 (the pixel stays). At level 0 the
  // bias is 256 and no pixel changes.
  const std::int32_t bias = 256 - static_cast<std::int32_t>(((1u << shift) + 1) * level);
  RunRows(RowsOf(form).fill_through_mask, destination, mask, colour, shift, bias);
}

void ExtractAlphaTo8(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                     KernelForm form) {
  if (destination_in.format != kPixel8 || source_in.format != kPixel32) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  RunRows(RowsOf(form).extract_alpha, destination, source);
}

std::uint32_t AlphaToMask(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                          const ImageDescriptor* second_in, std::uint32_t level, KernelForm form) {
  // The order of the checks decides which code a call with several errors gets. The level is
  // tested even when there is no second source to mix.
  if (destination_in.format != kPixel8) return kImageWrongMaskFormat;
  if (second_in != nullptr && second_in->format != source_in.format) return kImagePairNotAllowed;
  if (level > 256) return kImageLevelTooHigh;
  if (source_in.format != kPixel32) return kImageOk;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (second_in == nullptr) {
    if (NarrowToCommonArea(&destination, &source)) {
      RunRows(RowsOf(form).extract_alpha, destination, source);
    }
    return kImageOk;
  }
  ImageDescriptor second = *second_in;
  if (!NarrowToCommonArea(&destination, &source, &second)) return kImageOk;
  // RunRows passes one source row, so the mix with two sources has its own loop.
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    RowsOf(form).mix_alphas(destination.Row(y), source.Row(y), second.Row(y), destination.width,
                            level);
  }
  return kImageOk;
}

std::uint32_t ExtractAlphaIntoMask(const ImageDescriptor& destination, std::int32_t x,
                                   std::int32_t y, const ImageDescriptor& source,
                                   const ImageDescriptor* second, std::uint32_t level,
                                   KernelForm form) {
  // Without a second source the limit is the source itself, and the first intersection then
  // changes nothing.
  const ImageDescriptor& limit = second != nullptr ? *second : source;
  PixelRect area;
  RectFromDescriptor(&area, source);
  PixelRect other;
  RectFromDescriptor(&other, limit);
  PixelRect target;
  RectFromDescriptor(&target, destination);
  // The area is kept in source coordinates, so the destination is moved by (-x, -y) to meet it.
  // With x = -3, a destination 10 wide covers source columns 3 to 12; a source 8 wide leaves
  // columns 3 to 7, drawn at 0 to 4. The offsets are widened before the minus because the lowest
  // 32-bit value has no positive counterpart.
  if (!IntersectPixelRect(&area, other) ||
      !IntersectPixelRect(&area, MovedRect(target, -std::int64_t{x}, -std::int64_t{y}))) {
    ClearRect(destination, nullptr);
    return kImageOk;
  }
  ImageDescriptor narrowed_source = source;
  ImageDescriptor narrowed_second = limit;
  // Both sources are clipped to the same area, so their rows stay aligned pixel for pixel when the
  // alphas are mixed.
  ClipDescriptorToRect(&narrowed_source, area);
  ClipDescriptorToRect(&narrowed_second, area);
  const PixelRect drawn = MovedRect(area, x, y);
  ImageDescriptor narrowed_destination = destination;
  ClipDescriptorToRect(&narrowed_destination, drawn);
  const std::uint32_t result =
      AlphaToMask(narrowed_destination, narrowed_source,
                  second != nullptr ? &narrowed_second : nullptr, level, form);
  // Clearing waits for the result, so a refused call leaves the destination's bytes alone.
  if (result == kImageOk) ClearOutsideRect(destination, drawn);
  return result;
}

void CopyAlphaWithColor(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                        std::uint32_t colour, KernelForm form) {
  if (destination_in.format != kPixel32 || source_in.format != kPixel32) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  RunRows(RowsOf(form).copy_alpha_with_colour, destination, source, colour);
}

}  // namespace kve
