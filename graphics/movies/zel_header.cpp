/*
 * Moves the 64-byte movie header between its packed little-endian bytes and a ZelHeader. Reading
 * and writing place each field by an explicit offset, so the struct's layout and the machine's
 * byte order never reach the file. Both carry the 20 spare bytes across, so a header read and
 * written again keeps them. Reading accepts any signature and any values; the signature test is a
 * separate step for the caller.
 */
#include "graphics/movies/zel_header.h"

#include <algorithm>
#include <cstring>

#include "foundation/numeric/little_endian.h"

namespace kve {

const char kZelSignature[16] = "XJ_Movie_______";

ZelHeader MakeZelHeader(std::uint32_t version, std::uint32_t width, std::uint32_t height,
                        std::uint32_t bits_per_pixel, std::uint32_t pixel_format,
                        std::uint32_t movie_value, std::uint32_t frame_count) {
  ZelHeader header;
  std::memcpy(header.signature.data(), kZelSignature, sizeof kZelSignature);
  header.version = version;
  header.width = width;
  header.height = height;
  header.bits_per_pixel = bits_per_pixel;
  header.pixel_format = pixel_format;
  header.movie_value = movie_value;
  header.frame_count = frame_count;
  return header;
}

std::optional<ZelHeader> ReadZelHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kZelHeaderSize) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  ZelHeader header;
  std::copy_n(p, 16, header.signature.begin());
  header.version = ReadU32Le(p + 16);
  header.width = ReadU32Le(p + 20);
  header.height = ReadU32Le(p + 24);
  header.bits_per_pixel = ReadU32Le(p + 28);
  header.pixel_format = ReadU32Le(p + 32);
  header.movie_value = ReadU32Le(p + 36);
  header.frame_count = ReadU32Le(p + 40);
  std::copy_n(p + 44, 20, header.unused.begin());
  return header;
}

// out must have room for 64 bytes: the last copy fills bytes 44 to 63.
void WriteZelHeader(std::uint8_t* out, const ZelHeader& header) {
  std::copy(header.signature.begin(), header.signature.end(), out);
  WriteU32Le(out + 16, header.version);
  WriteU32Le(out + 20, header.width);
  WriteU32Le(out + 24, header.height);
  WriteU32Le(out + 28, header.bits_per_pixel);
  WriteU32Le(out + 32, header.pixel_format);
  WriteU32Le(out + 36, header.movie_value);
  WriteU32Le(out + 40, header.frame_count);
  std::copy(header.unused.begin(), header.unused.end(), out + 44);
}

bool HasZelSignature(const ZelHeader& header) {
  // The closing NUL is compared too, so a signature whose 16th byte is anything else does not
  // match.
  return std::memcmp(header.signature.data(), kZelSignature, sizeof kZelSignature) == 0;
}

}  // namespace kve
