// The pictures that game scripts capture, encode and write out: a file of the written length that
// holds the encoded size in its first word and the encoded picture after it. Header only; the
// binary links the picture codecs.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/raw_picture.h"

namespace kve::testing {

struct CapturedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return rgb[x + width * y]; }
};

// Nothing when the file is not of the written length or does not hold a whole 32-bit picture.
inline std::optional<CapturedPicture> ReadCapturedPicture(const std::filesystem::path& path,
                                                          std::size_t written_length) {
  std::ifstream stream(path, std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(stream),
                                          std::istreambuf_iterator<char>()};
  if (written.size() != written_length || written.size() < 4) return std::nullopt;
  std::uint32_t size = 0;
  std::memcpy(&size, written.data(), 4);
  if (size <= 48 || size > written.size() - 4) return std::nullopt;
  const std::vector<std::uint8_t> file(written.begin() + 4, written.begin() + 4 + size);
  const std::optional<std::size_t> decoded_size = CompressedBGDecodedSize(file);
  if (!decoded_size) return std::nullopt;
  std::vector<std::uint8_t> raw(*decoded_size);
  if (DecodeCompressedBG(raw, file) != kResultOk) return std::nullopt;
  const std::optional<RawPictureHeader> header = ReadRawPictureHeader(raw);
  if (!header ||
      raw.size() != kRawPictureHeaderSize + std::size_t{header->width} * header->height * 4)
    return std::nullopt;
  CapturedPicture picture{header->width, header->height, {}};
  picture.rgb.resize(std::size_t{header->width} * header->height);
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    std::memcpy(&picture.rgb[i], raw.data() + kRawPictureHeaderSize + 4 * i, 4);
    picture.rgb[i] &= 0xFFFFFF;
  }
  return picture;
}

}  // namespace kve::testing
