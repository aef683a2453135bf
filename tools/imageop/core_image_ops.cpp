// imageop's rows for the bitmap table's pixel services and the compose operations.
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "tools/imageop/image_op_arguments.h"

namespace kve::tools::imageop {
namespace {

// The list is built on the first call and kept in a function-local static. Later calls return the
// same vector, so spans taken over it stay valid.
const std::vector<ImageOpRow>& Rows() {
  static const std::vector<ImageOpRow> rows = {
      Op("FillBitmap",
         [](std::int32_t number, std::uint32_t colour) { return FillBitmap(number, colour); }),
      // The pixels come from a table of u32 values, taken as their little-endian bytes.
      Op("WriteBitmapPixels",
         [](std::int32_t number, std::int32_t width, std::int32_t height, std::uint32_t format,
            const Table& pixels, const Table& draw_offset, bool padded_rows) {
           // The table's u32 values are converted to signed ones here, so an offset of -1 is
           // written in the file as 0xFFFFFFFF. An empty table means no offset and becomes a null
           // pointer in the call below.
           std::vector<std::int32_t> offset(draw_offset.values.begin(), draw_offset.values.end());
           if (!offset.empty() && offset.size() != 2)
             throw StepError("a draw offset is two values");
           // The size check runs for positive dimensions alone, because the casts to unsigned
           // below would turn a negative one into a huge count.
           if (width > 0 && height > 0) {
             // The sum is done in 64 bits so that large dimensions do not wrap. A 24-bit bitmap 5
             // wide and 3 high has rows of 15 bytes, padded to 16, and so needs 48 bytes or 12
             // table values.
             std::uint64_t row = std::uint64_t{format == kPixel24 ? 3u : BytesPerPixel(format)} *
                                 static_cast<std::uint32_t>(width);
             if (padded_rows) row = (row + 3) & ~std::uint64_t{3};
             if (row * static_cast<std::uint32_t>(height) > pixels.values.size() * 4) {
               throw StepError("the pixel table is smaller than the bitmap");
             }
           }
           // The callee gets a bare pointer without the table's length, so the size check has to
           // come before this call.
           return WriteBitmapPixels(number, width, height, format, pixels.values.data(),
                                    offset.empty() ? nullptr : offset.data(), padded_rows);
         }),
      Op("SwitchBitmapFormat",
         [](std::int32_t number, std::uint32_t format) {
           return SwitchBitmapFormat(number, format);
         }),
      Op("ComposeBitmap",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t op, std::uint32_t level,
            bool parallel) { return ComposeBitmap(destination, source, op, level, parallel); }),
      Op("ComposeAt",
         [](const Bitmap& destination, std::int32_t x, std::int32_t y, const Bitmap& source,
            std::uint32_t op,
            std::uint32_t level) { return ComposeAt(destination, x, y, source, op, level); }),
      Op("CopyConvertPixels",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t colour) {
           return CopyConvertPixels(destination, source, colour);
         }),
      Op("CrossFadeImages",
         [](const Bitmap& destination, const Bitmap& a, const Bitmap& b, std::uint32_t level,
            bool parallel) { return CrossFadeImages(destination, a, b, level, parallel); }),
      Op("SetImageOpParameter",
         [](std::uint32_t id, std::uint32_t value) { return SetImageOpParameter(id, value); }),
  };
  return rows;
}

}  // namespace

std::span<const ImageOpRow> CoreImageOps() { return Rows(); }

}  // namespace kve::tools::imageop
