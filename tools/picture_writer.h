// Writes pictures in the forms the engine reads, for tests, fixtures and the demo game: raw
// pictures (plain or as delta planes) and uncompressed BMPs whose every header field can be set,
// so that tests can also make the damaged and refused ones. Compressed pictures of any depth
// come from WriteCompressedBG (graphics/pictures/compressed_picture.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/pictures/raw_picture.h"

namespace kve::tools {

// The header, then the pixels: given plain (rows top first, no padding, bits per pixel / 8 bytes
// a pixel), written plain for packing 0 and as delta planes for packing 1. Pixels beyond what
// the header needs are ignored; missing ones are written as 0.
std::vector<std::uint8_t> MakeRawPicture(const RawPictureHeader& header,
                                         std::span<const std::uint8_t> pixels);

// The fields of a BMP's file header and 40-byte information header. Zero sizes and offsets are
// filled in from the rest; the height is read as signed, as by the libraries.
struct BmpFields {
  std::uint16_t signature = 0x4D42;  // "BM"
  std::uint32_t file_size = 0;       // 0: the written size
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::uint32_t data_offset = 0;  // 0: right after the headers and the palette
  std::uint32_t info_size = 40;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;  // 0: the written pixel bytes
  std::uint32_t x_pixels_per_metre = 2835;
  std::uint32_t y_pixels_per_metre = 2835;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
  // Palette entries (blue, green, red, 0) written after the headers: a grey ramp of this many.
  std::uint32_t palette_entries = 0;
};

// The fields of a plain BMP of the size and bit count, with a 256-entry grey palette at 8 bits.
BmpFields BmpFieldsOf(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count);

// The headers, the palette, then the rows: the pixels are given top row first without padding
// (bit count / 8 bytes a pixel) and written padded to 4 bytes, bottom row first (top row first
// when the height is negative as a signed number). Missing pixels are written as 0.
std::vector<std::uint8_t> MakeBmp(const BmpFields& fields, std::span<const std::uint8_t> pixels);

}  // namespace kve::tools
