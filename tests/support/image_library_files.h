// Image files written and read with the image libraries themselves (libpng, libjpeg, giflib and
// libtiff), so that the tests check our image-file code against the libraries rather than
// against itself.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kve::testing {

using Bytes = std::vector<std::uint8_t>;

// An image as a library reads it: samples of each pixel in the file's order (grey; grey, alpha;
// red, green, blue; red, green, blue, alpha), rows top first, no padding.
struct LibraryImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  Bytes samples;
};

// A PNG of the colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) and bit depth,
// from rows packed as the file stores them (16-bit samples big-endian); palette as RGB triples,
// transparency as the tRNS chunk's bytes.
Bytes WritePngWithLibrary(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                          std::span<const std::uint8_t> rows,
                          std::span<const std::uint8_t> palette = {},
                          std::span<const std::uint8_t> transparency = {});
// The PNG's pixels as 8-bit RGB or RGBA (RGBA when the file has alpha).
LibraryImage ReadPngWithLibrary(std::span<const std::uint8_t> file);

// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK) components.
Bytes WriteJpegWithLibrary(std::uint32_t width, std::uint32_t height, int components,
                           std::span<const std::uint8_t> samples, int quality);
// The JPEG's pixels as grey or RGB.
LibraryImage ReadJpegWithLibrary(std::span<const std::uint8_t> file);

// A GIF of one image; palette as RGB triples (a power of two of at least 2 entries);
// transparent: the transparent index or -1.
Bytes WriteGifWithLibrary(std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> palette,
                          std::span<const std::uint8_t> indices, int transparent = -1);
// The first image's pixels as RGB through its colour map.
LibraryImage ReadGifWithLibrary(std::span<const std::uint8_t> file);

// A TIFF of 8- or 16-bit samples (16-bit samples in the machine's order), photometric 1 (grey)
// 2 (RGB) or 3 (palette, 16-bit map entries per channel), with an unassociated alpha sample
// when alpha is set; tiled in 16 x 16 tiles when asked.
struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bits = 8;
  int samples = 3;
  int photometric = 2;
  bool alpha = false;
  bool tiled = false;
  std::vector<std::uint16_t> colour_map;  // red, then green, then blue entries
};
Bytes WriteTiffWithLibrary(const TiffLayout& layout, std::span<const std::uint8_t> samples);
// The first page's samples as stored (8-bit images only), with its sample count.
LibraryImage ReadTiffWithLibrary(std::span<const std::uint8_t> file);

}  // namespace kve::testing
