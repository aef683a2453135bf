/*
 * Reads and writes the 16-byte raw header, derives the pixel format and size from it, and turns
 * either packing into plain pixels. The expanding functions take bare pointers and check no sizes,
 * so a caller must first compare its data with RawPixelBytes, as LoadRawPicture does.
 */
#include "graphics/pictures/raw_picture.h"

#include <cstring>

#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

// The 15 characters and the closing NUL fill all 16 bytes, and IsCompressedBG compares the NUL
// too.
constexpr char kCompressedSignature[16] = "CompressedBG___";

}  // namespace

std::optional<RawPictureHeader> ReadRawPictureHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kRawPictureHeaderSize) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  // The values fill the struct by position, so this order must match both its field order and the
  // array in WriteRawPictureHeader.
  return RawPictureHeader{ReadU16Le(p),      ReadU16Le(p + 2), ReadU16Le(p + 4),
                          ReadU16Le(p + 6),  ReadU16Le(p + 8), ReadU16Le(p + 10),
                          ReadU16Le(p + 12), ReadU16Le(p + 14)};
}

void WriteRawPictureHeader(std::uint8_t* out, const RawPictureHeader& header) {
  const std::uint16_t fields[8] = {header.width,    header.height,  header.bits_per_pixel,
                                   header.packing,  header.subtype, header.offset_flag,
                                   header.offset_x, header.offset_y};
  for (int i = 0; i < 8; ++i) WriteU16Le(out + 2 * i, fields[i]);
}

std::int32_t PixelFormatFromHeader(const RawPictureHeader& header) {
  switch (header.bits_per_pixel) {
    case 8:
      return 3;
    case 16:
      return 0;
    case 24:
      return 1;
    case 32:
      switch (header.subtype) {
        case 4:
          return 4;
        case 5:
          return 5;
        case 7:
          return 7;
        default:
          return 2;
      }
    case 48:
      return 6;
    default:
      return -1;
  }
}

std::int32_t PixelFormatFromHeader(std::span<const std::uint8_t> bytes) {
  std::optional<RawPictureHeader> header = ReadRawPictureHeader(bytes);
  return header ? PixelFormatFromHeader(*header) : -1;
}

std::uint64_t RawPixelBytes(const RawPictureHeader& header) {
  // The cast makes the whole product 64-bit; the largest 48-bit picture needs about 25.8 billion
  // bytes.
  return std::uint64_t{header.width} * header.height * (header.bits_per_pixel / 8u);
}

bool IsCompressedBG(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kCompressedSignature &&
         std::memcmp(bytes.data(), kCompressedSignature, sizeof kCompressedSignature) == 0;
}

std::uint32_t ExpandRawPicture(std::uint8_t* out, const std::uint8_t* picture) {
  // The span is always 16 bytes long, so the optional holds a value and needs no test.
  const RawPictureHeader header = *ReadRawPictureHeader({picture, kRawPictureHeaderSize});
  if (header.packing == 1) return UnpackDeltaPlanes(out, picture);
  std::memcpy(out, picture, kRawPictureHeaderSize + RawPixelBytes(header));
  return 1;
}

// Pixels are written while later plane bytes are still unread, so out must not overlap picture.
std::uint32_t UnpackDeltaPlanes(std::uint8_t* out, const std::uint8_t* picture) {
  RawPictureHeader header = *ReadRawPictureHeader({picture, kRawPictureHeaderSize});
  const std::size_t channels = header.bits_per_pixel / 8u;
  const std::size_t width = header.width;
  const std::size_t plane_size = width * header.height;
  // The output is plain, so its header must say so, or a later reader would unpack it again.
  header.packing = 0;
  WriteRawPictureHeader(out, header);
  std::uint8_t* pixels = out + kRawPictureHeaderSize;
  const std::uint8_t* planes = picture + kRawPictureHeaderSize;
  for (std::size_t c = 0; c < channels; ++c) {
    const std::uint8_t* plane = planes + c * plane_size;
    // The sum restarts for each plane but carries on from row to row, which is why k is not reset
    // either.
    std::uint8_t running = 0;
    std::size_t k = 0;
    for (std::size_t y = 0; y < header.height; ++y) {
      std::uint8_t* row = pixels + y * width * channels + c;
      for (std::size_t i = 0; i < width; ++i, ++k) {
        // Odd rows run backwards, so each row starts under the pixel where the last one ended.
        // With width 3, the plane 10, 1, 1, 5, 255, 1 gives 10, 11, 12 and then, from the right,
        // 17, 16, 17; adding 255 wraps to a step of -1.
        const std::size_t x = y % 2 == 0 ? i : width - 1 - i;
        running = static_cast<std::uint8_t>(running + plane[k]);
        row[x * channels] = running;
      }
    }
  }
  return 1;
}

}  // namespace kve
