/*
 * Picks a row kernel by the requested form and the two pixel formats, then runs it over the area
 * both images share. Each compose function takes its table from RowsOf, chooses a row and passes
 * it to RunRows, which checks the level, narrows the images and loops. An unsupported format pair
 * ends in a null row or an early return, so it draws nothing and reports nothing.
 */
#include "graphics/kernels/blend_ops.h"

#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

const BlendRows& RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarBlendRows() : Sse2BlendRows();
}

void RunRows(BlendRow row, const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
             std::uint32_t level) {
  if (row == nullptr || level == 0 || level > 256) return;
  // Copied because narrowing changes the descriptors, and the caller's must stay as they are.
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), destination.width, level);
  }
}

// The row of a pair onto a 24-bit destination from a 24-bit or 32-bit source, or null.
BlendRow OntoColour(const ImageDescriptor& destination, const ImageDescriptor& source,
                    BlendRow from24, BlendRow from32) {
  if (destination.format != kPixel24) return nullptr;
  if (source.format == kPixel24) return from24;
  return source.format == kPixel32 ? from32 : nullptr;
}

}  // namespace

// With 24-bit images, source 200, destination 100 and level 128, the scaled source is 100 and the
// result 100 + 100 - 39 = 161.
void ComposeScreen(const ImageDescriptor& destination, const ImageDescriptor& source,
                   std::uint32_t level, KernelForm form) {
  const BlendRows& rows = RowsOf(form);
  RunRows(OntoColour(destination, source, rows.screen_24_from_24, rows.screen_24_from_32),
          destination, source, level);
}

// Mask 200 under alpha 128 becomes 200 x 128 >> 8 = 100 at level 256, and 150 at level 128 in an
// even-width row.
void ComposeEraseByAlpha(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t level, KernelForm form) {
  if (source.format != kPixel32) return;
  const BlendRows& rows = RowsOf(form);
  BlendRow row = nullptr;
  switch (destination.format) {
    case kPixel8:
      row = rows.erase_8_from_32;
      break;
    case kPixel32:
      row = rows.erase_32_from_32;
      break;
    case kPixel24:
      row = rows.erase_24_from_32;
      break;
    default:
      break;
  }
  RunRows(row, destination, source, level);
}

void ComposeOverlay(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t level, KernelForm form) {
  const BlendRows& rows = RowsOf(form);
  RunRows(OntoColour(destination, source, rows.overlay_24_from_24, rows.overlay_24_from_32),
          destination, source, level);
}

// Source 200 on destination 100 at level 256 takes the bright branch, 600 - 255 - 156 = 189; the
// overlay, keyed on 100, gives 156.
void ComposeHardLight(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t level, KernelForm form) {
  const BlendRows& rows = RowsOf(form);
  RunRows(OntoColour(destination, source, rows.hard_light_24_from_24, rows.hard_light_24_from_32),
          destination, source, level);
}

}  // namespace kve
