/*
 * Validates a picture in memory, brings its pixels into top-down rows without padding, and hands
 * them to SetBitmapImage. LoadPictureBytes tries the BMP reader first and goes on to the raw
 * reader only when the "BM" signature is missing. Each reader finishes its checks before it
 * allocates or touches the bitmap, so a refused picture changes nothing.
 */
#include "graphics/pictures/picture_readers.h"

#include <cstring>
#include <new>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/pictures/raw_picture.h"

namespace kve {
namespace {

constexpr std::size_t kBmpHeadersSize = 54;

// 24 bits map to 7 here, not to 1 as in a raw picture, because LoadBmpPicture widens those pixels
// to 4 bytes. The default case stands for 32, as the caller has already refused other counts.
std::int32_t BmpFormat(std::uint32_t bit_count) {
  switch (bit_count) {
    case 8:
      return 3;
    case 16:
      return 0;
    case 24:
      return 7;
    default:
      return 2;
  }
}

}  // namespace

std::uint32_t LoadRawPicture(std::uint32_t bitmap, std::span<const std::uint8_t> picture) {
  const std::optional<RawPictureHeader> header = ReadRawPictureHeader(picture);
  if (!header) return kRawPictureUnsupported;
  const std::int32_t format = PixelFormatFromHeader(*header);
  if (format < 0 || header->packing > 1) return kRawPictureUnsupported;
  // The 16-bit fields would otherwise multiply as int, which 65535 x 65535 overflows.
  if (std::uint64_t{header->width} * header->height > kMaxBitmapPixels) return kRawPictureNoBitmap;
  const std::uint64_t pixel_bytes = RawPixelBytes(*header);
  // The subtraction cannot wrap, since a header was read and so at least 16 bytes are present.
  // Extra bytes after the pixels are accepted.
  if (picture.size() - kRawPictureHeaderSize < pixel_bytes) return kRawPictureUnsupported;

  const std::uint8_t* pixels = picture.data() + kRawPictureHeaderSize;
  std::vector<std::uint8_t> expanded;
  if (header->packing == 1) {
    try {
      // UnpackDeltaPlanes writes a header before the pixels, so the buffer needs room for both. It
      // is declared outside this block because pixels points into it until SetBitmapImage returns.
      expanded.resize(kRawPictureHeaderSize + pixel_bytes);
    } catch (const std::bad_alloc&) {
      return kRawPictureNoBitmap;
    }
    UnpackDeltaPlanes(expanded.data(), picture.data());
    pixels = expanded.data() + kRawPictureHeaderSize;
  }
  const std::int32_t offset[2] = {header->offset_x, header->offset_y};
  if (!SetBitmapImage(bitmap, header->width, header->height, static_cast<std::uint32_t>(format),
                      pixels, header->offset_flag == 1 ? offset : nullptr, false)) {
    return kRawPictureNoBitmap;
  }
  return kRawPictureLoaded;
}

ResultCode LoadBmpPicture(std::uint32_t bitmap, std::span<const std::uint8_t> image) {
  // Only this check yields kBmpNotBmp, the one result that sends LoadPictureBytes on to the raw
  // reader.
  if (image.size() < 2 || image[0] != 'B' || image[1] != 'M') return kBmpNotBmp;
  if (image.size() < kBmpHeadersSize) return kBmpBadSize;
  const std::uint8_t* p = image.data();
  if (ReadU32Le(p + 14) != 40) return kBmpInfoHeaderSize;
  if (ReadU16Le(p + 26) != 1) return kBmpPlanes;
  const std::uint32_t bit_count = ReadU16Le(p + 28);
  if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) return kBmpBitCount;
  if (ReadU32Le(p + 30) != 0) return kBmpCompressed;
  const std::uint32_t width = ReadU32Le(p + 18);
  const std::uint32_t height = ReadU32Le(p + 22);
  if (width == 0 || height == 0) return kBmpBadSize;
  if (std::uint64_t{width} * height > kMaxBitmapPixels) return kBmpNoBitmap;

  const std::uint64_t offset = ReadU32Le(p + 10);
  const std::uint32_t source_bytes = bit_count / 8;
  const std::uint64_t row_bytes = std::uint64_t{width} * source_bytes;
  // Rows in the file are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a
  // stride of 16.
  const std::uint64_t stride = (row_bytes + 3) & ~std::uint64_t{3};
  // The last row may lack its padding: a 5 x 2 image of 24 bits at offset 54 needs 54 + 16 + 15 =
  // 85 bytes. The pixel limit above keeps this sum far from 64-bit overflow, and height - 1 cannot
  // wrap because 0 was refused.
  if (offset + (height - 1) * stride + row_bytes > image.size()) return kBmpBadSize;

  const std::uint32_t target_bytes = bit_count == 24 ? 4 : source_bytes;
  std::vector<std::uint8_t> pixels;
  try {
    pixels.resize(std::size_t{width} * height * target_bytes);
  } catch (const std::bad_alloc&) {
    return kBmpNoBitmap;
  }
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint8_t* in = p + offset + r * stride;
    // File rows run bottom to top, so with height 3 file row 0 lands in output row 2.
    std::uint8_t* out = pixels.data() + std::size_t{height - 1 - r} * width * target_bytes;
    if (target_bytes == source_bytes) {
      std::memcpy(out, in, row_bytes);
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::memcpy(out + 4 * x, in + 3 * x, 3);
        out[4 * x + 3] = 0;
      }
    }
  }
  if (!SetBitmapImage(bitmap, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                      static_cast<std::uint32_t>(BmpFormat(bit_count)), pixels.data(), nullptr,
                      false)) {
    return kBmpNoBitmap;
  }
  return kResultOk;
}

ResultCode LoadPictureBytes(std::uint32_t bitmap, std::span<const std::uint8_t> data) {
  const ResultCode bmp = LoadBmpPicture(bitmap, data);
  // Any other BMP result is final: a damaged file that starts with "BM" is not retried as a raw
  // picture.
  if (bmp != kBmpNotBmp) return bmp;
  switch (LoadRawPicture(bitmap, data)) {
    case kRawPictureLoaded:
      return kResultOk;
    case kRawPictureUnsupported:
      return kPictureUnsupported;
    default:
      return kPictureNoBitmap;
  }
}

}  // namespace kve
