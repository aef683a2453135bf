/*
 * Turns a bitmap into the bytes of a picture file. EncodeBitmap checks the bitmap and the request,
 * has BitmapToRawPicture copy the pixels behind a raw picture header, and passes that copy to one
 * of two encoders. The encoders return their file and a result code in an Encoded, and only a
 * finished file that fits is copied into the caller's buffer.
 */
#include "graphics/bodies/bitmap_encoding.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/compressed_picture_v2.h"
#include "graphics/pictures/raw_picture.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kLargestSide = 0xFFFF;
constexpr std::uint32_t kBestQuality = 100;

// The file bytes count only when code is kResultOk; after a failure they may be a leftover work
// area.
struct Encoded {
  ResultCode code;
  std::vector<std::uint8_t> file;
};

Encoded EncodeLossless(std::span<const std::uint8_t> raw) {
  Encoded out{kResultOk, {}};
  if (EncodeCompressedBG(&out.file, raw, platform::GetTickMilliseconds()) != kResultOk)
    out.code = kEncodeFailed;
  return out;
}

// The area starts at what the file format asks a caller to provide and grows once to what the
// encoder reports it needs.
Encoded EncodeBlockTransform(std::span<const std::uint8_t> raw, std::uint32_t quality) {
  const std::size_t pixel_bytes = raw.size() - kRawPictureHeaderSize;
  Encoded out{kResultOk, std::vector<std::uint8_t>(4 * pixel_bytes + kCompressedPictureHeaderSize)};
  std::size_t size = 0;
  std::uint32_t code = YCCBGJPG::CompressedImageV2Write(out.file, &size, raw, quality);
  // A failure is retried only if the encoder reported a size above the area it had; any other
  // failure is final.
  if (code == kV2Failed && size > out.file.size()) {
    out.file.resize(size);
    code = YCCBGJPG::CompressedImageV2Write(out.file, &size, raw, quality);
  }
  switch (code) {
    case kV2Ok:
      // Cuts the generous work area down to the bytes written, since the vector's size becomes the
      // reported file size.
      out.file.resize(size);
      break;
    case kV2CheckFailed:
      out.code = kEncodeCheckFailed;
      break;
    case kV2NoMemory:
      out.code = kEncodeNoMemory;
      break;
    default:
      out.code = kEncodeFailed;
      break;
  }
  return out;
}

}  // namespace

// Gives nothing for a missing bitmap, a format other than 24 or 32 bits, a side above 65535, which
// the header's 16-bit fields cannot hold, a failed pixel copy or lack of memory.
std::optional<std::vector<std::uint8_t>> BitmapToRawPicture(std::uint32_t bitmap) {
  ImageDescriptor image;
  if (!LookUpBitmap(bitmap, &image) || (image.format != kPixel24 && image.format != kPixel32) ||
      image.width > kLargestSide || image.height > kLargestSide) {
    return std::nullopt;
  }
  RawPictureHeader header;
  header.width = static_cast<std::uint16_t>(image.width);
  header.height = static_cast<std::uint16_t>(image.height);
  header.bits_per_pixel = image.format == kPixel24 ? 24 : 32;
  header.subtype = static_cast<std::uint16_t>(image.format);
  try {
    std::vector<std::uint8_t> picture(kRawPictureHeaderSize + RawPixelBytes(header));
    WriteRawPictureHeader(picture.data(), header);
    std::uint64_t size = 0;
    if (GetBitmapImage(picture.data() + kRawPictureHeaderSize, &size,
                       picture.size() - kRawPictureHeaderSize, bitmap) != 0) {
      return std::nullopt;
    }
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

ResultCode EncodeBitmap(std::uint8_t* buffer, std::size_t buffer_size, std::uint32_t* out_size,
                        std::uint32_t bitmap, std::uint32_t kind, std::uint32_t quality) {
  ImageDescriptor image;
  if (!LookUpBitmap(bitmap, &image)) return kEncodeBitmapMissing;
  if (std::uint64_t{image.width} * image.height > kMaxEncodedPixels || image.width > kLargestSide ||
      image.height > kLargestSide) {
    return kEncodeTooManyPixels;
  }
  if (image.format != kPixel24 && image.format != kPixel32) return kEncodeFailed;
  const std::optional<std::vector<std::uint8_t>> raw = BitmapToRawPicture(bitmap);
  // Existence, format and sides have passed the checks above, so any failure left in the copy is
  // reported as lack of memory.
  if (!raw) return kEncodeNoMemory;
  const auto pixel_bytes = static_cast<std::uint32_t>(raw->size() - kRawPictureHeaderSize);
  // A refused kind or quality still reports the size of the raw pixels in out_size, which is why
  // these checks follow the copy. The earlier returns leave out_size unwritten.
  if (kind != kEncodeLossless && kind != kEncodeBlockTransform) {
    *out_size = pixel_bytes;
    return kEncodeKindRefused;
  }
  if (kind == kEncodeBlockTransform && quality > kBestQuality) {
    *out_size = pixel_bytes;
    return kEncodeQualityRefused;
  }
  Encoded encoded{kResultOk, {}};
  try {
    encoded = kind == kEncodeLossless ? EncodeLossless(*raw) : EncodeBlockTransform(*raw, quality);
  } catch (const std::bad_alloc&) {
    return kEncodeNoMemory;
  }
  if (encoded.code != kResultOk) {
    *out_size = 0;
    return encoded.code;
  }
  *out_size = static_cast<std::uint32_t>(encoded.file.size());
  // A null buffer asks for the size alone, yet the picture has been fully encoded by then. A
  // buffer that is too small also leaves the needed size in out_size and is not written to.
  if (buffer == nullptr) return kResultOk;
  if (buffer_size < encoded.file.size()) return kEncodeNoMemory;
  std::memcpy(buffer, encoded.file.data(), encoded.file.size());
  return kResultOk;
}

}  // namespace kve
