/*
 * Checks the formats of a mask transfer, turns them into one row kernel and runs it over the area
 * the three images share. Both entry points refuse unfit input before a pixel is written, then
 * hand the chosen row to RunRows, which works on narrowed copies of the descriptors. A 32-bit mask
 * takes the ApplyMask32 path with the factor 256 - level; the 8-bit rows get 0 as their value.
 */
#include "graphics/kernels/mask_transfer.h"

#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

const MaskTransferRows& RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarMaskTransferRows() : Sse2MaskTransferRows();
}

void RunRows(MaskTransferRow row, const ImageDescriptor& destination_in,
             const ImageDescriptor& source_in, const ImageDescriptor& mask_in,
             std::uint32_t value) {
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  ImageDescriptor mask = mask_in;
  // With no common area nothing is written, and the callers still return kImageOk.
  if (!NarrowToCommonArea(&destination, &source, &mask)) return;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), mask.Row(y), destination.width, value);
  }
}

}  // namespace

std::uint32_t ApplyMask32(const ImageDescriptor& destination, const ImageDescriptor& source,
                          const ImageDescriptor& mask, std::uint32_t level, KernelForm form) {
  if (destination.format != kPixel32) return kImageDestinationFormat;
  if (source.format != kPixel24 && source.format != kPixel32) return kImageFormatsDiffer;
  if (mask.format != kPixel32) return kImageWrongMaskFormat;
  if (level > 256) return kImageLevelTooHigh;
  const MaskTransferRows& rows = RowsOf(form);
  // At level 0 the factor is 256, so a mask alpha of 200 stays (200 x 256) >> 8 = 200 on a 24-bit
  // source; at level 256 it is 0 and the alpha becomes 0.
  RunRows(source.format == kPixel24 ? rows.mask32_from_24 : rows.mask32_from_32, destination,
          source, mask, 256 - level);
  return kImageOk;
}

std::uint32_t ApplyMask(const ImageDescriptor& destination, const ImageDescriptor& source,
                        const ImageDescriptor& mask, KernelForm form) {
  if (mask.format == kPixel32) return ApplyMask32(destination, source, mask, 0, form);
  if (mask.format != kPixel8) return kImageWrongMaskFormat;
  const MaskTransferRows& rows = RowsOf(form);
  // Stays null when the destination does not take the source, for example 24-bit onto 8-bit, which
  // is refused before RunRows could call it.
  MaskTransferRow row = nullptr;
  if (destination.format == kPixel32) {
    if (source.format == kPixel24) row = rows.mask8_from_24;
    if (source.format == kPixel32) row = rows.mask8_from_32;
  } else if (destination.format == kPixel8) {
    if (source.format == kPixel8) row = rows.mask8_onto_8;
  } else {
    return kImageDestinationFormat;
  }
  if (row == nullptr) return kImageFormatsDiffer;
  RunRows(row, destination, source, mask, 0);
  return kImageOk;
}

}  // namespace kve
