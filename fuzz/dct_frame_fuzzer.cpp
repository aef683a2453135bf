// Feeds the block-transform frame decoder damaged and hostile frames, and checks that its scalar
// and SSE2 kernels give the same pixels and result. The first four bytes make the header:
//   byte 0: bit 0 the version (0x10000 or 0x10001), bits 1-2 the depth (8, 24, 32, 32 bits);
//   byte 1: width - 1; byte 2: height - 1; byte 3: the quality of the quantisation tables;
// the rest is the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/codec/dct_frame.h"
#include "graphics/codec/dct_kernels.h"

namespace {

std::vector<std::uint8_t> Decode(const kve::ZelHeader& header, const std::uint8_t* quantisation,
                                 std::span<const std::uint8_t> frame, std::uint32_t level,
                                 std::uint32_t* result) {
  kve::CodecSetCpuLevel(level);
  std::vector<std::uint8_t> pixels(std::size_t{header.width} * header.height * 4, 0x5A);
  kve::ImageDescriptor target{pixels.data(), static_cast<std::int32_t>(header.width * 4),
                              header.width,  header.height,
                              kve::kPixel32, 4};
  kve::YCXJMovie2 context(nullptr);
  *result = kve::DecodeDctFrame(context, target, header, quantisation, frame);
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static constexpr std::uint32_t kDepths[] = {8, 24, 32, 32};
  const kve::ZelHeader header =
      kve::MakeZelHeader((data[0] & 1) != 0 ? kve::kZelDct : kve::kZelDctWithoutModeWord,
                         data[1] + 1u, data[2] + 1u, kDepths[data[0] >> 1 & 3], 2, 0, 1);
  kve::YCXJMovie2 tables(nullptr);
  kve::SetDctQuality(tables, data[3] % 101);
  std::uint8_t quantisation[128];
  std::memcpy(quantisation, tables.LumaTable(), 64);
  std::memcpy(quantisation + 64, tables.ChromaTable(), 64);
  const std::span<const std::uint8_t> frame(data + 4, size - 4);
  std::uint32_t scalar_result = 0;
  std::uint32_t vector_result = 0;
  const std::vector<std::uint8_t> scalar = Decode(header, quantisation, frame, 0, &scalar_result);
  const std::vector<std::uint8_t> vector = Decode(header, quantisation, frame, 2, &vector_result);
  if (scalar_result != vector_result || scalar != vector) std::abort();
  return 0;
}
