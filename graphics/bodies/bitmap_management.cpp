#include "graphics/bodies/bitmap_management.h"

#include <cstring>

#include "graphics/bodies/body_bitmaps.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

std::int32_t Number(std::uint32_t bitmap) { return static_cast<std::int32_t>(bitmap); }

// The bytes WriteBitmapPixels reads for a bitmap of that size and format; 0 when the table would
// refuse to make it anyway.
std::uint64_t WrittenBytes(std::int32_t width, std::int32_t height, std::uint32_t format,
                           bool padded_rows) {
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t pixel = format == kPixel24 ? 3 : BytesPerPixel(format);
  const std::uint64_t row = pixel * static_cast<std::uint32_t>(width);
  const std::uint64_t pitch = padded_rows ? (row + 3) & ~std::uint64_t{3} : row;
  return pitch * (static_cast<std::uint32_t>(height) - 1) + row;
}

}  // namespace

ResultCode CreateBitmap(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height,
                        std::uint32_t format) {
  if (bitmap >= static_cast<std::uint32_t>(DCGraphicMngr::kSlotCount)) {
    return kCreateNumberRefused;
  }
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

std::uint32_t FreeBitmap(std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  return manager != nullptr ? manager->FreeBitmap(Number(bitmap)) : 0;
}

std::uint32_t ClearBitmap(std::uint32_t bitmap, std::uint32_t colour) {
  return FillBitmap(Number(bitmap), colour);
}

std::uint32_t GetBitmapDescriptor(ImageDescriptor* descriptor, std::uint32_t bitmap) {
  return LookUpBitmap(bitmap, descriptor) ? 1 : 0;
}

std::uint32_t GetBitmapImage(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                             std::uint32_t bitmap) {
  return ReadBitmapPixels(buffer, size, buffer_size, Number(bitmap));
}

std::uint32_t SetBitmapImage(std::uint32_t bitmap, std::int32_t width, std::int32_t height,
                             std::uint32_t format, std::span<const std::uint8_t> pixels,
                             const std::int32_t* draw_offset, bool padded_rows) {
  if (pixels.size() < WrittenBytes(width, height, format, padded_rows)) return 0;
  return WriteBitmapPixels(Number(bitmap), width, height, format, pixels.data(), draw_offset,
                           padded_rows);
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

std::uint32_t ReadBitmapPixel(std::uint32_t* value, std::uint32_t bitmap, std::uint32_t x,
                              std::uint32_t y) {
  ImageDescriptor image;
  if (!LookUpBitmap(bitmap, &image)) return 1;
  if (image.bytes_per_pixel > 4) return 2;
  if (x >= image.width || y >= image.height) return 3;
  *value = 0;
  std::memcpy(value, image.Row(y) + std::size_t{x} * image.bytes_per_pixel, image.bytes_per_pixel);
  return 0;
}

std::uint32_t ReplaceBitmapColor(std::uint32_t bitmap, std::uint32_t from, std::uint32_t to) {
  ImageDescriptor image;
  if (!LookUpBitmap(bitmap, &image)) return 1;
  if (image.bytes_per_pixel != 4) return 2;
  if (image.format != kPixel24 && image.format != kPixel32) return 0;
  // Which bits must match, and which bits of the pixel the new colour replaces.
  const bool whole = image.format == kPixel32 && (from >> 24) != 0;
  const std::uint32_t compared = whole ? 0xFFFFFFFF : 0x00FFFFFF;
  const std::uint32_t kept = image.format == kPixel32 && !whole ? 0xFF000000 : 0;
  const std::uint32_t written = image.format == kPixel24 ? to & 0x00FFFFFF : to & ~kept;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      if (((pixel ^ from) & compared) != 0) continue;
      pixel = (pixel & kept) | written;
      std::memcpy(row + 4 * x, &pixel, 4);
    }
  }
  return 0;
}

std::uint32_t GetBitmapDrawOffset(std::int32_t* offset, std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  const BitmapSlot* slot = manager != nullptr ? manager->GetSlot(Number(bitmap)) : nullptr;
  if (slot == nullptr) return 0;
  offset[0] = slot->draw_offset_x;
  offset[1] = slot->draw_offset_y;
  return 1;
}

std::uint32_t SetBitmapDrawOffset(std::uint32_t bitmap, std::int32_t x, std::int32_t y) {
  DCGraphicMngr* manager = GetGraphicMngr();
  BitmapSlot* slot = manager != nullptr ? manager->GetSlot(Number(bitmap)) : nullptr;
  if (slot == nullptr) return 0;
  slot->draw_offset_x = x;
  slot->draw_offset_y = y;
  return 1;
}

}  // namespace kve
