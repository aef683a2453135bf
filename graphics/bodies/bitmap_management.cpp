/*
 * Checks or forwards the plain values of the bitmap instructions and turns results into small
 * codes. CreateBitmap tests number and size itself before it asks the manager for the bitmap. The
 * other functions cast the number to signed and pass it on without a range check here.
 */
#include "graphics/bodies/bitmap_management.h"

#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

std::int32_t Number(std::uint32_t bitmap) { return static_cast<std::int32_t>(bitmap); }

}  // namespace

ResultCode CreateBitmap(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height,
                        std::uint32_t format) {
  if (bitmap >= static_cast<std::uint32_t>(DCGraphicMngr::kSlotCount)) {
    return kCreateNumberRefused;
  }
  // The product is taken in 64 bits, since 65536 x 65536 would come out as 0 in 32. With neither
  // side zero, the limit also holds each side to 0x4000000, so the signed casts below cannot turn
  // negative.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxBitmapPixels) {
    return kCreateSizeRefused;
  }
  DCGraphicMngr* manager = GetGraphicMngr();
  if (manager == nullptr || !manager->CreateBitmap(Number(bitmap), static_cast<std::int32_t>(width),
                                                   static_cast<std::int32_t>(height), format)) {
    return kCreateFailed;
  }
  return kResultOk;
}

std::uint32_t ClearBitmap(std::uint32_t bitmap, std::uint32_t colour) {
  return FillBitmap(Number(bitmap), colour);
}

std::uint32_t GetBitmapImage(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                             std::uint32_t bitmap) {
  return ReadBitmapPixels(buffer, size, buffer_size, Number(bitmap));
}

std::uint32_t SetBitmapImage(std::uint32_t bitmap, std::int32_t width, std::int32_t height,
                             std::uint32_t format, const void* pixels,
                             const std::int32_t* draw_offset, bool padded_rows) {
  return WriteBitmapPixels(Number(bitmap), width, height, format, pixels, draw_offset, padded_rows);
}

std::uint32_t ChangeBitmapFormat(std::uint32_t bitmap, std::uint32_t format) {
  switch (SwitchBitmapFormat(Number(bitmap), format)) {
    case kImageOk:
      return 0;
    case kImageEmptyBitmap:
      return 1;
    default:
      return 2;
  }
}

}  // namespace kve
