#include "graphics/pictures/bitmap_table_forwarders.h"

#include "graphics/glyphs/text_drawing.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"

namespace kve {

ResultCode DumpMemoryToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              const std::uint8_t* data, std::uint32_t length,
                              std::int32_t font_size, std::uint32_t colour) {
  DCGraphicMngr* manager = GetGraphicMngr();
  const ImageDescriptor* image =
      manager != nullptr ? manager->GetDescriptorPtr(static_cast<std::int32_t>(bitmap)) : nullptr;
  if (image == nullptr) return kDumpBitmapEmpty;
  return DrawHexDumpAtSize(*image, x, y, data, length, font_size, colour);
}

void SetKeepBitmapStamps(std::uint32_t flag) {
  if (DCGraphicMngr* manager = GetGraphicMngr()) manager->SetKeepStamp(flag);
}

std::uint32_t ForwardImageOpParameter(std::uint32_t id, std::uint32_t value) {
  return SetImageOpParameter(id, value);
}

}  // namespace kve
