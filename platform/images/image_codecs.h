// The per-format halves of the image-file module (platform/images/image_files.h). Internal to
// platform/: each decoder gets the whole file in memory and refuses images above
// kMaxImagePixels; each encoder appends a whole file to out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/images/image_files.h"

namespace kve::platform::image_codecs {

std::optional<DecodedImage> DecodeBmp(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> DecodeGif(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> DecodeTiff(std::span<const std::uint8_t> bytes);

bool EncodeBmp(const ImageRows& rows, std::vector<std::uint8_t>& out);
bool EncodeJpeg(const ImageRows& rows, int quality, std::vector<std::uint8_t>& out);
bool EncodeGif(const ImageRows& rows, std::vector<std::uint8_t>& out);
bool EncodeTiff(const ImageRows& rows, std::vector<std::uint8_t>& out);
bool EncodePng(const ImageRows& rows, std::vector<std::uint8_t>& out);

// Whether width x height is a size the decoders accept (neither 0 nor above kMaxImagePixels).
inline bool IsAcceptedImageSize(std::uint64_t width, std::uint64_t height) {
  return width != 0 && height != 0 && width * height <= kMaxImagePixels;
}

// Whether data_bytes of coded data can cover width x height pixels at most pixels_per_byte each:
// a header may claim any size, but a picture cannot be larger than its data can code.
inline bool DataCanCover(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes,
                         std::uint64_t pixels_per_byte) {
  return width * height <= data_bytes * pixels_per_byte;
}

// A decoded image of the size and class with its pixel buffers allocated (bgra zeroed, indices
// for kIndexed).
DecodedImage MakeImage(std::uint32_t width, std::uint32_t height, ImageClass image_class);

// The 24-bit colour of every pixel of the rows, and a palette of at most 256 colours (0xRRGGBB)
// with each pixel's index into it: the colours themselves when there are up to 256 (in
// ascending order), else the means of median-cut boxes of the colours.
struct Palette {
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> indices;  // width x height, rows top first
};
Palette QuantiseColours(const ImageRows& rows);

}  // namespace kve::platform::image_codecs
