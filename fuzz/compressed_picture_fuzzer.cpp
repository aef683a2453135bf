// Feeds the lossless compressed picture decoder damaged and hostile files, and checks that its
// vector and scalar builds agree. An input whose first byte is odd is taken as the parts of a
// file whose table passes its checks (the sum, XOR and scrambling are made here), so that the
// fuzzer reaches the tree, the coded data and the zero-run stream:
//   byte 1: width (0-32), byte 2: height (0-32), byte 3: depth (8, 16, 24, 32 or 48 bits),
//   bytes 4-5: the symbol count, bytes 6-7: the table length, then the plain table and the
//   coded data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/pictures/picture_keystream.h"

namespace {

std::vector<std::uint8_t> Synthesise(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint16_t kDepths[] = {8, 16, 24, 32, 48};
  kve::RawPictureHeader header;
  header.width = data[1] % 33;
  header.height = data[2] % 33;
  header.bits_per_pixel = kDepths[data[3] % 5];
  const std::uint32_t symbols = kve::ReadU16Le(data + 4);
  std::size_t table_length = kve::ReadU16Le(data + 6);
  if (table_length > size - 8) table_length = size - 8;
  std::vector<std::uint8_t> table(data + 8, data + 8 + table_length);

  std::vector<std::uint8_t> file(kve::kCompressedPictureHeaderSize, 0);
  std::memcpy(file.data(), "CompressedBG___", 16);
  kve::WriteRawPictureHeader(file.data() + 16, header);
  kve::WriteU32Le(file.data() + 32, symbols);
  kve::WriteU32Le(file.data() + 36, 0x1234);
  kve::WriteU32Le(file.data() + 40, static_cast<std::uint32_t>(table.size()));
  std::uint8_t sum = 0;
  std::uint8_t x = 0;
  for (std::uint8_t b : table) {
    sum = static_cast<std::uint8_t>(sum + b);
    x ^= b;
  }
  file[44] = sum;
  file[45] = x;
  file[46] = 1;
  kve::ScramblePictureBlock(table, 0x1234);
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), data + 8 + table_length, data + size);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> file = (data[0] & 1) != 0 && size >= 8
                                             ? Synthesise(data, size)
                                             : std::vector<std::uint8_t>(data + 1, data + size);
  kve::DecodePictureFile(file);
  const std::optional<std::size_t> decoded = kve::CompressedBGDecodedSize(file);
  if (!decoded || *decoded > (1u << 24)) return 0;
  std::vector<std::uint8_t> scalar(*decoded, 1);
  std::vector<std::uint8_t> vector(*decoded, 1);
  const kve::ResultCode a = kve::DecodeCompressedBG(scalar, file, kve::PredictorKind::kScalar);
  const kve::ResultCode b = kve::DecodeCompressedBG(vector, file, kve::PredictorKind::kVector);
  if (a != b || scalar != vector) std::abort();
  return 0;
}
