/*
 * Builds picture files in memory for the two output forms, raw and BMP, and returns each as a byte
 * vector. Callers hand over plain rows, top row first, and the code derives sizes and offsets
 * before it writes header fields and reorders or pads the pixels. Both makers read their input
 * through one bounds-checked accessor, so short pixel data gives zero bytes instead of a read past
 * the end. No state is kept between calls.
 */
#include "tools/picture_writer.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/numeric/little_endian.h"

namespace kve::tools {
namespace {

// Grows the vector first and takes data() afterwards, because the resize may move the storage.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.resize(out.size() + 2);
  WriteU16Le(out.data() + out.size() - 2, v);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  WriteU32Le(out.data() + out.size() - 4, v);
}

std::uint8_t PixelByte(std::span<const std::uint8_t> pixels, std::size_t at) {
  return at < pixels.size() ? pixels[at] : 0;
}

}  // namespace

std::vector<std::uint8_t> MakeRawPicture(const RawPictureHeader& header,
                                         std::span<const std::uint8_t> pixels) {
  const std::size_t size = RawPixelBytes(header);
  std::vector<std::uint8_t> out(kRawPictureHeaderSize + size, 0);
  WriteRawPictureHeader(out.data(), header);
  std::uint8_t* body = out.data() + kRawPictureHeaderSize;
  // Packing values other than 1 are copied plain, not refused.
  if (header.packing != 1) {
    for (std::size_t i = 0; i < size; ++i) body[i] = PixelByte(pixels, i);
    return out;
  }
  // Each plane walks the pixels in serpentine order and stores the change of its byte.
  const std::size_t channels = header.bits_per_pixel / 8u;
  const std::size_t width = header.width;
  const std::size_t plane_size = width * header.height;
  for (std::size_t c = 0; c < channels; ++c) {
    // Each plane starts again from 0, so its first stored byte is the value itself. Values 10, 12,
    // 9 are stored as 10, 2, 253.
    std::uint8_t previous = 0;
    std::size_t k = 0;
    for (std::size_t y = 0; y < header.height; ++y) {
      for (std::size_t i = 0; i < width; ++i, ++k) {
        // Odd rows run right to left: at width 4 they read x = 3, 2, 1, 0. The step between rows
        // thus goes to the pixel directly below, while k keeps counting in walk order.
        const std::size_t x = y % 2 == 0 ? i : width - 1 - i;
        const std::uint8_t value = PixelByte(pixels, (y * width + x) * channels + c);
        // The difference wraps modulo 256, so adding it to the previous byte, also modulo 256,
        // gives the value back.
        body[c * plane_size + k] = static_cast<std::uint8_t>(value - previous);
        previous = value;
      }
    }
  }
  return out;
}

BmpFields BmpFieldsOf(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count) {
  BmpFields fields;
  fields.width = width;
  fields.height = height;
  fields.bit_count = bit_count;
  fields.palette_entries = bit_count == 8 ? 256 : 0;
  return fields;
}

std::vector<std::uint8_t> MakeBmp(const BmpFields& fields, std::span<const std::uint8_t> pixels) {
  const auto signed_height = static_cast<std::int32_t>(fields.height);
  const bool top_down = signed_height < 0;
  // Widened to 64 bits before abs, since the lowest 32-bit height has no positive 32-bit
  // counterpart. A height of 0xFFFFFFFE reads as -2: two rows, top down.
  const std::size_t rows = static_cast<std::size_t>(std::abs(std::int64_t{signed_height}));
  const std::size_t row_bytes = std::size_t{fields.width} * (fields.bit_count / 8u);
  // Rounds up to a multiple of 4: three pixels at 24 bits take 9 bytes and a stride of 12.
  const std::size_t stride = (row_bytes + 3) & ~std::size_t{3};
  // The file header is 14 bytes and a palette entry 4, so a default 8-bit BMP has its pixels at 14
  // + 40 + 1024 = 1078.
  const std::uint32_t headers = 14 + fields.info_size + 4 * fields.palette_entries;
  const std::uint32_t offset = fields.data_offset != 0 ? fields.data_offset : headers;
  const auto image_size = static_cast<std::uint32_t>(stride * rows);

  std::vector<std::uint8_t> out;
  PutU16(out, fields.signature);
  PutU32(out, fields.file_size != 0 ? fields.file_size : offset + image_size);
  PutU16(out, fields.reserved1);
  PutU16(out, fields.reserved2);
  PutU32(out, offset);
  PutU32(out, fields.info_size);
  PutU32(out, fields.width);
  PutU32(out, fields.height);
  PutU16(out, fields.planes);
  PutU16(out, fields.bit_count);
  PutU32(out, fields.compression);
  PutU32(out, fields.image_size != 0 ? fields.image_size : image_size);
  PutU32(out, fields.x_pixels_per_metre);
  PutU32(out, fields.y_pixels_per_metre);
  PutU32(out, fields.colours_used);
  PutU32(out, fields.colours_important);
  // An information header longer than 40 bytes is padded with zeros.
  out.resize(std::max<std::size_t>(out.size(), 14 + fields.info_size), 0);
  for (std::uint32_t i = 0; i < fields.palette_entries; ++i) {
    // Spreads the entries over 0 to 255: with 256 entries each is its own index, with 2 they are 0
    // and 255. The max avoids a division by zero for a single entry.
    const auto grey =
        static_cast<std::uint8_t>(i * 255 / std::max<std::uint32_t>(1, fields.palette_entries - 1));
    out.insert(out.end(), {grey, grey, grey, 0});
  }
  // Fills the gap up to a larger offset given by the caller. A smaller one removes nothing: the
  // pixels then follow the headers and the palette.
  out.resize(std::max<std::size_t>(out.size(), offset), 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t y = top_down ? r : rows - 1 - r;
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < row_bytes; ++i) out.push_back(PixelByte(pixels, y * row_bytes + i));
    out.resize(start + stride, 0);
  }
  return out;
}

}  // namespace kve::tools
