/*
 * Passes calls of the bitmap instructions on to the graphics manager and the image library, coping
 * with a manager that does not exist.
 */
#include "graphics/pictures/bitmap_table_forwarders.h"

#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"

namespace kve {

ResultCode DumpMemoryToBitmap(std::uint32_t bitmap, std::int32_t, std::int32_t, const std::uint8_t*,
                              std::uint32_t, std::int32_t, std::uint32_t) {
  DCGraphicMngr* manager = GetGraphicMngr();
  // Having no manager gives the same result as an empty bitmap.
  if (manager == nullptr || manager->GetDescriptorPtr(static_cast<std::int32_t>(bitmap)) == nullptr)
    return kDumpBitmapEmpty;
  return kResultOk;
}

void SetKeepBitmapStamps(std::uint32_t flag) {
  // Without a manager the flag is dropped, not remembered for later.
  if (DCGraphicMngr* manager = GetGraphicMngr()) manager->SetKeepStamp(flag);
}

std::uint32_t ForwardImageOpParameter(std::uint32_t id, std::uint32_t value) {
  return SetImageOpParameter(id, value);
}

}  // namespace kve
