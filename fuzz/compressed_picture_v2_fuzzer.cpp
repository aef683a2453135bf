// Feeds the reader of lossy compressed pictures (version 2) frames and tables inside a file whose
// parameter block passes its checks (the scrambling, sum and XOR are made here), and checks
// that the scalar and SSE2 kernels give the same picture. Input: byte 0: width - 1 (of 64),
// byte 1: height - 1 (of 64), byte 2: the depth (8, 24, 32 bits) and subtype in its low 7 bits,
// with bit 7 set also through the file services' decoder (which makes a worker pool for each
// picture); then the two 64-byte quantisation tables and the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_kernels.h"
#include "graphics/pictures/compressed_picture_v2.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/pictures/picture_keystream.h"
#include "graphics/pictures/raw_picture.h"

namespace {

std::vector<std::uint8_t> Wrap(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint16_t kDepths[] = {8, 24, 32};
  kve::RawPictureHeader header;
  header.width = static_cast<std::uint16_t>(data[0] % 64 + 1);
  header.height = static_cast<std::uint16_t>(data[1] % 64 + 1);
  header.bits_per_pixel = kDepths[(data[2] & 0x7F) % 3];
  header.subtype = static_cast<std::uint16_t>((data[2] & 0x7F) / 3 % 8);
  std::vector<std::uint8_t> file(180, 0);
  std::memcpy(file.data(), "CompressedBG___", 16);
  kve::WriteRawPictureHeader(file.data() + 16, header);
  kve::WriteU32Le(file.data() + 36, 0x2626);
  kve::WriteU32Le(file.data() + 40, 132);
  std::memcpy(file.data() + 48, data + 3, 128);
  kve::WriteU32Le(file.data() + 176, 180);
  const kve::PictureBlockChecks checks = kve::CheckPictureBlock(std::span(file).subspan(48, 132));
  file[44] = checks.sum;
  file[45] = checks.x;
  file[46] = 2;
  kve::ScramblePictureBlock(std::span(file).subspan(48, 132), 0x2626);
  file.insert(file.end(), data + 131, data + size);
  return file;
}

std::vector<std::uint8_t> Read(const std::vector<std::uint8_t>& file, std::uint32_t level,
                               std::uint32_t* result) {
  kve::CodecSetCpuLevel(level);
  std::vector<std::uint8_t> out(16 + 64 * 64 * 4, 0x5A);
  *result = kve::YCCBGJPG::CompressedImageV2Read(out, file, nullptr);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 131) return 0;
  const std::vector<std::uint8_t> file = Wrap(data, size);
  if ((data[2] & 0x80) != 0) kve::DecodePictureFile(file);
  std::uint32_t scalar_result = 0;
  std::uint32_t vector_result = 0;
  const std::vector<std::uint8_t> scalar = Read(file, 0, &scalar_result);
  const std::vector<std::uint8_t> vector = Read(file, 2, &vector_result);
  if (scalar_result != vector_result || scalar != vector) std::abort();
  return 0;
}
