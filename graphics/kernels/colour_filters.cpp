/*
 * Runs colour filters from a source image into a destination, line by line, with rows in a scalar
 * or SSE2 form. The public filters only choose which row serves each pixel format; Filter then
 * checks format and level, narrows copies of the descriptors and loops over the lines. Mixing
 * differs: colour 0 goes to ComposeBitmap, and a pair of kPixel555 images to MixColor555, which
 * has its own checks and loop.
 */
#include "graphics/kernels/colour_filters.h"

#include "graphics/compose.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

const ColourFilterRows& RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarColourFilterRows() : Sse2ColourFilterRows();
}

// Runs one of the rows chosen by the (equal) format over the common area.
void Filter(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
            std::uint32_t colour, std::uint32_t level, ColourFilterRow row24,
            ColourFilterRow row32) {
  // A call with unequal formats or a level above 256 ends here without a result code, and the
  // destination stays as it was.
  if (destination_in.format != source_in.format || level > 256) return;
  if (destination_in.format != kPixel24 && destination_in.format != kPixel32) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  // The formats are equal at this point, so the destination's format settles the row for both
  // images.
  const ColourFilterRow row = destination.format == kPixel24 ? row24 : row32;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), destination.width, colour, level);
  }
}

}  // namespace

void SubtractColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                         std::uint32_t colour, std::uint32_t level, KernelForm form) {
  const ColourFilterRows& rows = RowsOf(form);
  // The same row is given for both formats, so it must cope with 24-bit and 32-bit pixels without
  // being told which it gets.
  Filter(destination, source, colour, level, rows.subtract, rows.subtract);
}

void AddColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form) {
  const ColourFilterRows& rows = RowsOf(form);
  Filter(destination, source, colour, level, rows.add, rows.add);
}

void MonochromeFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                      std::uint32_t colour, std::uint32_t level, KernelForm form) {
  const ColourFilterRows& rows = RowsOf(form);
  // The two formats have separate rows here, and the order of the last two arguments matters: the
  // 24-bit row comes first, and both have the same type.
  Filter(destination, source, colour, level, rows.monochrome24, rows.monochrome32);
}

void XorColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form) {
  const ColourFilterRows& rows = RowsOf(form);
  Filter(destination, source, colour, level, rows.xor24, rows.xor32);
}

void MixColorFilter(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t colour, std::uint32_t level, KernelForm form) {
  // This comes before any check of format or level, so for colour 0 both are left to
  // ComposeBitmap.
  if (colour == 0) {
    ComposeBitmap(destination, source, kComposeFadeBlack, level, false);
    return;
  }
  // Filter turns kPixel555 away, so such a pair has to branch off first. If just one image is
  // kPixel555, the call goes on to Filter and ends at its test for equal formats.
  if (destination.format == kPixel555 && source.format == kPixel555) {
    MixColor555(destination, source, colour, level, form);
    return;
  }
  const ColourFilterRows& rows = RowsOf(form);
  Filter(destination, source, colour, level, rows.mix, rows.mix);
}

void MixColor555(const ImageDescriptor& destination_in, const ImageDescriptor& source_in,
                 std::uint32_t colour, std::uint32_t level, KernelForm form) {
  // The checks are made again because this function can also be called directly, without
  // MixColorFilter. A direct call with colour 0 runs the mix row and does not turn to
  // ComposeBitmap.
  if (destination_in.format != kPixel555 || source_in.format != kPixel555 || level > 256) return;
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    RowsOf(form).mix555(destination.Row(y), source.Row(y), destination.width, colour, level);
  }
}

}  // namespace kve
