// The raw picture: the one form in which every picture from a file reaches the bitmap table. A
// 16-byte header (RawPictureHeader) is followed by the pixels, either plain (packing 0: rows top
// to bottom, no padding, the bytes of each pixel in the bitmap's order) or as delta planes
// (packing 1: one plane per byte of a pixel, each holding the running differences of that byte
// along a serpentine walk: even rows left to right, odd rows right to left). Compressed pictures
// carry the same header at bytes 16-31.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kve {

inline constexpr std::size_t kRawPictureHeaderSize = 16;

struct RawPictureHeader {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t bits_per_pixel = 0;  // 8, 16, 24, 32 or 48
  std::uint16_t packing = 0;         // 0 plain, 1 delta planes
  std::uint16_t subtype = 0;         // for 32 bits: 4, 5 or 7, anything else plain BGRA
  std::uint16_t offset_flag = 0;     // 1: the next two fields are the draw offset
  std::uint16_t offset_x = 0;
  std::uint16_t offset_y = 0;
};

// The header at the start of bytes; nothing when fewer than 16 bytes are given.
std::optional<RawPictureHeader> ReadRawPictureHeader(std::span<const std::uint8_t> bytes);
void WriteRawPictureHeader(std::uint8_t* out, const RawPictureHeader& header);

// The pixel format the header's pictures load as (8 bits: 3, 16: 0, 24: 1, 32: by subtype 4, 5,
// 7 or else 2, 48: 6), or -1 when it is not a picture.
std::int32_t PixelFormatFromHeader(const RawPictureHeader& header);
// PixelFormatFromHeader of the first 16 bytes; -1 when there are fewer.
std::int32_t PixelFormatFromHeader(std::span<const std::uint8_t> bytes);

// width x height x (bits per pixel / 8): the bytes of the plain pixels.
std::uint64_t RawPixelBytes(const RawPictureHeader& header);

// Whether the first 16 bytes are the NUL-terminated text "CompressedBG___".
bool IsCompressedBG(std::span<const std::uint8_t> bytes);

// Turns a raw picture into a plain one in out (16 + RawPixelBytes bytes): a plain picture is
// copied, delta planes are unpacked. The picture must hold its header and all its pixel bytes.
// Always 1.
std::uint32_t ExpandRawPicture(std::uint8_t* out, const std::uint8_t* picture);
// Unpacks a packing-1 picture into out (16 + RawPixelBytes bytes): the header with packing 0,
// then the plain pixels. Always 1.
std::uint32_t UnpackDeltaPlanes(std::uint8_t* out, const std::uint8_t* picture);

}  // namespace kve
