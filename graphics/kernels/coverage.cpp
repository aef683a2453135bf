/*
 * Lays 8-bit coverage onto a 24-bit or 32-bit image: formats are checked, both areas are narrowed
 * to their shared part, then one row kernel, picked by form and format, runs on every row.
 */
#include "graphics/kernels/coverage.h"

#include "graphics/kernels/image_area.h"

namespace kve {

void DrawCoverageWithColor(const ImageDescriptor& destination_in,
                           const ImageDescriptor& coverage_in, std::uint32_t colour,
                           KernelForm form) {
  if (coverage_in.format != kPixel8) return;
  if (destination_in.format != kPixel24 && destination_in.format != kPixel32) return;
  // Copies, since narrowing rewrites width and height and the caller's descriptors are const.
  ImageDescriptor destination = destination_in;
  ImageDescriptor coverage = coverage_in;
  if (!NarrowToCommonArea(&destination, &coverage)) return;
  const CoverageRows& rows =
      form == KernelForm::kScalar ? ScalarCoverageRows() : Sse2CoverageRows();
  const CoverageRow row = destination.format == kPixel24 ? rows.onto24 : rows.onto32;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), coverage.Row(y), destination.width, colour);
  }
}

}  // namespace kve
