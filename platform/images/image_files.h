// Common image files: decoding BMP, PNG, JPEG, GIF and TIFF images from a file or from bytes,
// with the class of the image's own pixel format, and encoding 32-bit rows into each of the five
// types. Mechanism only: what the engine makes of a class, and the result
// codes of its load and save operations, live above this layer.
//
// Every function may run on any thread and keeps no state between calls. The libraries' own
// messages are swallowed; a failure is reported only as an empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kve::platform {

// The class of an image's own pixels:
//   k24Bit: 8-bit RGB (PNG and TIFF without alpha, colour JPEG, 24-bit BMP);
//   kArgb: 8-bit RGB with alpha (PNG with an alpha channel or a transparent colour, TIFF RGBA);
//   kIndexed: 8-bit palette indices (every GIF, 8-bit palettes of PNG, TIFF and BMP) or 8-bit
//             grey values (PNG, JPEG, TIFF), which then serve as the indices;
//   kOther: anything else (palettes of 1, 2 or 4 bits, 16-bit or 32-bit BMP, 16-bit channels,
//           grey with alpha, CMYK, ...).
enum class ImageClass { k24Bit, kArgb, kIndexed, kOther };

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ImageClass image_class = ImageClass::kOther;
  // Blue, green, red, alpha for every pixel (alpha 255 where the image has none), rows top
  // first, no padding.
  std::vector<std::uint8_t> bgra;
  // For kIndexed: one index per pixel in the same layout; empty for the other classes.
  std::vector<std::uint8_t> indices;
};

// Images above this many pixels are refused before their pixels are allocated.
inline constexpr std::uint64_t kMaxImagePixels = 0x4000000;

// Decodes an image held in memory, recognised by its first bytes: a BMP (1 to 32 bits,
// uncompressed, bit fields or run-length coded, bottom-up or top-down), PNG, JPEG, the first
// image of a GIF (on its logical screen; outside the image: the background index, transparent
// black) or the first page of a TIFF. Nothing for other data, a damaged image, or one above
// kMaxImagePixels.
std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes);
// DecodeImage of the whole file that an engine path names; nothing also when it does not read.
std::optional<DecodedImage> DecodeImageFile(std::string_view engine_path);

// The encoders, in this order: "image/bmp", "image/jpeg", "image/gif", "image/tiff",
// "image/png". The index of the one of that MIME type, or -1.
int FindImageEncoder(std::string_view mime_type);

// Rows of 4-byte pixels: blue, green, red and a fourth byte that is alpha when alpha is set and
// is ignored otherwise.
struct ImageRows {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t pitch = 0;
  bool alpha = false;
};

// Encodes rows with an encoder of FindImageEncoder: BMP of 24 bits, or 32 bits keeping the
// fourth byte when alpha is set (bottom-up, 40-byte information header); JPEG at the quality
// (0-100, else nothing); GIF through a deterministic median-cut palette that is exact for up to
// 256 colours (alpha dropped); TIFF and PNG as RGB, or RGBA with alpha. The file's bytes, or
// nothing when the encoder refuses (an unknown index, a zero size, a GIF above 65535 pixels a
// side).
std::optional<std::vector<std::uint8_t>> EncodeImage(int encoder, const ImageRows& rows,
                                                     int quality);

}  // namespace kve::platform
