/*
 * Computes where pixels lie in memory and works on them row by row. To clip, a descriptor is
 * turned into a rect from (0, 0) and intersected; the result moves the pixel pointer and shrinks
 * the size while the pitch stays, so Row still steps through the original image. Clears and fills
 * run on such a narrowed copy, leaving the caller's descriptor as it was. FreeImage needs the
 * pointer that AllocImage stored, not one that clipping has moved.
 */
#include "graphics/image_descriptor.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "graphics/image_result.h"

namespace kve {
namespace {

// Indexed by PixelFormat, so the order follows the enum. Format 1 takes 4 bytes although it has
// three colour channels; format 6 takes 6 for its three u16 values.
constexpr std::uint32_t kBytesPerPixel[kPixelFormatCount] = {2, 4, 4, 1, 4, 4, 6, 4};

// No other data is published through this value, so relaxed loads and stores are enough.
std::atomic<std::uint32_t> screen_pixel_format{kPixel24};

// The area a clear or fill works on: the rect cut to the image, or the whole image when the
// rect is missing or does not meet the image.
ImageDescriptor AreaOf(const ImageDescriptor& descriptor, const PixelRect* rect) {
  ImageDescriptor area = descriptor;
  // A result of 0 leaves the full copy in place, which is how a rect that misses the image selects
  // all of it.
  if (rect != nullptr) ClipDescriptorToRect(&area, *rect);
  return area;
}

// T sets the step between pixels, so its size has to match the area's bytes per pixel. Writing
// through memcpy puts no alignment demand on the row.
template <typename T>
void FillRows(const ImageDescriptor& area, T value) {
  for (std::uint32_t y = 0; y < area.height; ++y) {
    std::uint8_t* row = area.Row(y);
    for (std::uint32_t x = 0; x < area.width; ++x)
      std::memcpy(row + x * sizeof(T), &value, sizeof(T));
  }
}

}  // namespace

std::uint32_t BytesPerPixel(std::uint32_t format) {
  return format < kPixelFormatCount ? kBytesPerPixel[format] : 0;
}

std::uint32_t BitsPerPixel(std::uint32_t format) { return 8 * BytesPerPixel(format); }

std::uint32_t GetScreenPixelFormat() { return screen_pixel_format.load(std::memory_order_relaxed); }

void SetScreenPixelFormat(std::uint32_t format) {
  screen_pixel_format.store(format, std::memory_order_relaxed);
}

std::uint32_t ScreenBytesPerPixel() { return BytesPerPixel(GetScreenPixelFormat()); }

bool ImageByteSize(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                   std::size_t* size) {
  // Both factors come from 32-bit values, so width x height cannot wrap 64 bits.
  const std::uint64_t pixels = width * height;
  // Tested by division because the product itself could wrap. Zero bytes per pixel skips the test,
  // which would divide by zero, and gives size 0 with a true result.
  if (bytes_per_pixel != 0 &&
      pixels > std::numeric_limits<std::uint64_t>::max() / bytes_per_pixel) {
    return false;
  }
  const std::uint64_t bytes = pixels * bytes_per_pixel;
  // Row offsets are computed as ptrdiff_t, so a size beyond that range is refused even where
  // size_t could hold it. On failure the output is not written.
  if (bytes > std::numeric_limits<std::size_t>::max() ||
      bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return false;
  }
  *size = static_cast<std::size_t>(bytes);
  return true;
}

// Sides are inclusive: a 100 x 50 image gives (0, 0) to (99, 49). A zero width gives right = -1, a
// rect that stays empty through every intersection.
void RectFromDescriptor(PixelRect* rect, const ImageDescriptor& descriptor) {
  rect->left = 0;
  rect->top = 0;
  rect->right = static_cast<std::int32_t>(descriptor.width) - 1;
  rect->bottom = static_cast<std::int32_t>(descriptor.height) - 1;
}

// In wrapping 32-bit arithmetic: scripts may place objects anywhere.
void OffsetPixelRect(PixelRect* rect, std::int32_t dx, std::int32_t dy) {
  const auto add = [](std::int32_t& value, std::int32_t delta) {
    // Added as unsigned because signed overflow is undefined: 2147483647 + 1 becomes -2147483648.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                      static_cast<std::uint32_t>(delta));
  };
  add(rect->left, dx);
  add(rect->right, dx);
  add(rect->top, dy);
  add(rect->bottom, dy);
}

// The rect is overwritten even when nothing is left: columns 0..9 against 20..29 end as left 20,
// right 9. A caller that still needs the old rect has to copy it first.
std::uint32_t IntersectPixelRect(PixelRect* rect, const PixelRect& other) {
  rect->left = std::max(rect->left, other.left);
  rect->top = std::max(rect->top, other.top);
  rect->right = std::min(rect->right, other.right);
  rect->bottom = std::min(rect->bottom, other.bottom);
  return rect->left <= rect->right && rect->top <= rect->bottom ? 1 : 0;
}

std::uint32_t ClipDescriptorToRect(ImageDescriptor* descriptor, const PixelRect& rect) {
  PixelRect area;
  RectFromDescriptor(&area, *descriptor);
  if (!IntersectPixelRect(&area, rect)) return 0;
  // The intersection starts at 0 or later, so the pointer only moves forward. With pitch 400 and 4
  // bytes per pixel, a 100 x 50 image cut to (-5, 10)-(19, 200) leaves (0, 10)-(19, 49): the
  // pointer moves 4000 bytes and the size becomes 20 x 40.
  descriptor->pixels += static_cast<std::ptrdiff_t>(area.top) * descriptor->pitch +
                        static_cast<std::ptrdiff_t>(area.left) * descriptor->bytes_per_pixel;
  descriptor->width = static_cast<std::uint32_t>(area.right - area.left + 1);
  descriptor->height = static_cast<std::uint32_t>(area.bottom - area.top + 1);
  return 1;
}

// Rects that share one edge column overlap, since sides are inclusive: right 9 meets left 9 but
// not left 10.
bool RectsOverlap(const PixelRect& a, const PixelRect& b) {
  return !(a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom);
}

bool IsRectInside(const PixelRect& rect, const PixelRect& container) {
  return container.left <= rect.left && rect.right <= container.right &&
         container.top <= rect.top && rect.bottom <= container.bottom;
}

bool AreFormatsCompatible(const ImageDescriptor& a, const ImageDescriptor& b) {
  // Refuses format 7 even against itself, along with invalid codes.
  if (a.format >= kPixel24Source || b.format >= kPixel24Source) return false;
  const bool a_colour = a.format == kPixel24 || a.format == kPixel32;
  const bool b_colour = b.format == kPixel24 || b.format == kPixel32;
  if (a_colour || b_colour) return a_colour && b_colour;
  return a.format == b.format;
}

// The old pixel pointer is overwritten without being freed, so an image held in the descriptor has
// to be released first.
std::uint32_t AllocImage(ImageDescriptor* descriptor, std::uint32_t width, std::uint32_t height,
                         std::uint32_t format) {
  const std::uint32_t bytes_per_pixel = BytesPerPixel(format);
  descriptor->pixels = nullptr;
  descriptor->width = width;
  descriptor->height = height;
  descriptor->format = format;
  descriptor->bytes_per_pixel = bytes_per_pixel;
  std::size_t row = 0;
  std::size_t size = 0;
  // The pitch is a signed 32-bit field, so a row longer than that is refused before the cast below
  // could change its value.
  if (!ImageByteSize(width, 1, bytes_per_pixel, &row) ||
      row > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    descriptor->pitch = 0;
    return 0;
  }
  descriptor->pitch = static_cast<std::int32_t>(row);
  if (bytes_per_pixel == 0 || width == 0 || height == 0) return 0;
  if (!ImageByteSize(width, height, bytes_per_pixel, &size)) return 0;
  descriptor->pixels = static_cast<std::uint8_t*>(std::malloc(size));
  return descriptor->pixels != nullptr ? 1 : 0;
}

std::uint32_t AllocScreenImage(ImageDescriptor* descriptor, std::uint32_t width,
                               std::uint32_t height, bool want_alpha) {
  std::uint32_t format = GetScreenPixelFormat();
  // Both formats take 4 bytes per pixel, so the change adds alpha without altering the pitch.
  if (want_alpha && format == kPixel24) format = kPixel32;
  return AllocImage(descriptor, width, height, format);
}

// The pointer is cleared and free accepts null, so a repeated call on the same descriptor does
// nothing. Other descriptors copied from it keep a dangling pointer.
void FreeImage(ImageDescriptor* descriptor) {
  std::free(descriptor->pixels);
  descriptor->pixels = nullptr;
}

void CopyRows(const ImageDescriptor& destination, const ImageDescriptor& source) {
  if (destination.pixels == nullptr || source.pixels == nullptr) return;
  const std::size_t source_row = static_cast<std::size_t>(source.width) * source.bytes_per_pixel;
  const std::size_t destination_row =
      static_cast<std::size_t>(destination.width) * destination.bytes_per_pixel;
  // The limit is in bytes, not pixels, and nothing is converted: 10 pixels of 4 bytes into 8
  // pixels of 2 bytes copies 16 bytes per row.
  const std::size_t row = std::min(source_row, destination_row);
  const std::uint32_t rows = std::min(source.height, destination.height);
  for (std::uint32_t y = 0; y < rows; ++y) std::memmove(destination.Row(y), source.Row(y), row);
}

void ClearRect(const ImageDescriptor& descriptor, const PixelRect* rect) {
  const ImageDescriptor area = AreaOf(descriptor, rect);
  if (area.pixels == nullptr) return;
  // Uses the width and not the pitch, so pixels beside a narrowed area keep their values.
  const std::size_t row = static_cast<std::size_t>(area.width) * area.bytes_per_pixel;
  for (std::uint32_t y = 0; y < area.height; ++y) std::memset(area.Row(y), 0, row);
}

// Each shift drops a channel's low three bits and moves the rest into place: 0xFF8040 gives 0x7C00
// | 0x200 | 8 = 0x7E08. A colour with all channels below 8 becomes 0, the transparent key.
std::uint16_t Colour555(std::uint32_t colour) {
  return static_cast<std::uint16_t>(((colour >> 9) & 0x7C00) | ((colour >> 6) & 0x3E0) |
                                    ((colour >> 3) & 31));
}

void FillImageRect(const ImageDescriptor& descriptor, const PixelRect* rect, std::uint32_t colour) {
  const ImageDescriptor area = AreaOf(descriptor, rect);
  if (area.pixels == nullptr) return;
  // The argument's type picks the pixel size for FillRows, so the casts matter: two bytes for
  // 5-5-5, four for formats 1 and 2, one for 8-bit.
  switch (area.format) {
    case kPixel555:
      FillRows(area, Colour555(colour));
      break;
    case kPixel24:
      FillRows(area, colour & 0xFFFFFF);
      break;
    case kPixel32:
      FillRows(area, colour);
      break;
    case kPixel8:
      FillRows(area, static_cast<std::uint8_t>(colour));
      break;
    default:
      break;
  }
}

std::uint32_t SetAlphaOpaque(const ImageDescriptor& descriptor) {
  if (descriptor.format != kPixel32) return kImageMustBe32Bit;
  if (descriptor.pixels == nullptr) return kImageOk;
  for (std::uint32_t y = 0; y < descriptor.height; ++y) {
    std::uint8_t* row = descriptor.Row(y);
    // Alpha is the highest byte of a little-endian 0xAARRGGBB pixel, hence offset 3.
    for (std::uint32_t x = 0; x < descriptor.width; ++x) row[4 * x + 3] = 255;
  }
  return kImageOk;
}

}  // namespace kve
