// ImageDescriptor and PixelRect: the view of a pixel area that every image operation works on,
// the eight pixel formats and their sizes, the screen's pixel format, and the row helpers that
// all operations share (clipping, allocating, copying, clearing, filling). A descriptor never
// owns its pixels: copying one copies a view, and narrowing one moves its pixel pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve {

// Pixel format codes. Multi-byte pixels are little-endian; a 32-bit pixel reads 0xAARRGGBB.
enum PixelFormat : std::uint32_t {
  kPixel555 = 0,             // 16-bit 5-5-5 colour; the value 0 is the transparent key
  kPixel24 = 1,              // blue, green, red and a fourth byte that is never alpha
  kPixel32 = 2,              // blue, green, red, straight alpha
  kPixel8 = 3,               // mask or grey level
  kPixelVector = 4,          // two i16 offsets in 1/16 pixel
  kPixelScalar = 5,          // 32-bit scalar field
  kPixelVectorDistance = 6,  // three u16 values
  kPixel24Source = 7,        // a 24-bit source, stored as format 1 when a bitmap is made
};
inline constexpr std::uint32_t kPixelFormatCount = 8;

struct ImageDescriptor {
  std::uint8_t* pixels = nullptr;  // first byte of the top-left pixel
  std::int32_t pitch = 0;          // bytes from one row to the next
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;
  std::uint32_t bytes_per_pixel = 0;

  std::uint8_t* Row(std::uint32_t y) const {
    return pixels + static_cast<std::ptrdiff_t>(y) * pitch;
  }
};

// Inclusive on all sides; empty when left > right or top > bottom.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Bytes per pixel of a format; 0 for a code above 7 (never a valid format).
std::uint32_t BytesPerPixel(std::uint32_t format);
std::uint32_t BitsPerPixel(std::uint32_t format);

// The screen's pixel format (1 or 2), set when the display device is made.
std::uint32_t GetScreenPixelFormat();
void SetScreenPixelFormat(std::uint32_t format);
std::uint32_t ScreenBytesPerPixel();

// width x height x bytes per pixel in 64 bits; false when that does not fit a size_t.
bool ImageByteSize(std::uint64_t width, std::uint64_t height, std::uint32_t bytes_per_pixel,
                   std::size_t* size);

void RectFromDescriptor(PixelRect* rect, const ImageDescriptor& descriptor);
// -(a + b) as 32-bit values wrap: where a picture at a script's position lands in a view.
inline std::int32_t NegatedSum(std::int32_t a, std::int32_t b = 0) {
  return static_cast<std::int32_t>(0u -
                                   (static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)));
}
void OffsetPixelRect(PixelRect* rect, std::int32_t dx, std::int32_t dy);
// The rect becomes its intersection with other; nonzero when that is not empty.
std::uint32_t IntersectPixelRect(PixelRect* rect, const PixelRect& other);
// Narrows the descriptor to rect (cut to the descriptor first). 0 and no change when nothing is
// left, else 1.
std::uint32_t ClipDescriptorToRect(ImageDescriptor* descriptor, const PixelRect& rect);
bool RectsOverlap(const PixelRect& a, const PixelRect& b);
bool IsRectInside(const PixelRect& rect, const PixelRect& container);
// Equal formats 0, 3, 4, 5 or 6, or any pairing of formats 1 and 2.
bool AreFormatsCompatible(const ImageDescriptor& a, const ImageDescriptor& b);

// Fills the descriptor's size fields and allocates its pixels (uninitialised). 0 with a null
// pixel pointer for a zero width or height, an invalid format, a size that does not fit or a
// failed allocation. The pixels are released with FreeImage.
std::uint32_t AllocImage(ImageDescriptor* descriptor, std::uint32_t width, std::uint32_t height,
                         std::uint32_t format);
// AllocImage in the screen format, or format 2 when alpha is wanted on a format-1 screen.
std::uint32_t AllocScreenImage(ImageDescriptor* descriptor, std::uint32_t width,
                               std::uint32_t height, bool want_alpha);
void FreeImage(ImageDescriptor* descriptor);

// An image of AllocImage or AllocScreenImage, freed when it goes out of scope.
struct ScratchImage {
  ImageDescriptor image;
  ScratchImage() = default;
  ScratchImage(const ScratchImage&) = delete;
  ScratchImage& operator=(const ScratchImage&) = delete;
  ~ScratchImage() { FreeImage(&image); }
};

// Copies the source's rows into the destination. Only the area both descriptors cover is
// copied, so a smaller destination is never written past.
void CopyRows(const ImageDescriptor& destination, const ImageDescriptor& source);
// Zeroes the rect's area (the whole image when rect is null or misses the image).
void ClearRect(const ImageDescriptor& descriptor, const PixelRect* rect);
// A 0xAARRGGBB colour as a 5-5-5 pixel: the top five bits of red, green and blue.
std::uint16_t Colour555(std::uint32_t colour);

// Fills the rect's area (as ClearRect chooses it) with a 0xAARRGGBB colour in the image's
// format: 5-5-5, 24-bit with fourth byte 0, 32-bit as given, or the low byte for 8-bit.
// Other formats are left untouched.
void FillImageRect(const ImageDescriptor& descriptor, const PixelRect* rect, std::uint32_t colour);
// Format 2: every alpha byte becomes 255, result 0. Other formats: 27, nothing changes.
std::uint32_t SetAlphaOpaque(const ImageDescriptor& descriptor);

}  // namespace kve
