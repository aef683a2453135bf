// Feeds the DSC reader damaged and hostile containers. An input whose first byte is odd is taken
// as plain code lengths followed by a stream, and scrambled here first, so that the fuzzer can
// shape code trees directly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/dsc_container.h"
#include "foundation/containers/scramble_generator.h"
#include "foundation/numeric/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> container(data, data + size);
  if (size > 0 && (data[0] & 1) != 0 && size >= 1 + 8 + kve::kDscSymbolCount) {
    // byte 0: mode, 1-4: decoded size, 5-8: code count, then the lengths and the stream
    container.assign(kve::kDscHeaderSize, 0);
    std::memcpy(container.data(), kve::kDscSignature, sizeof(kve::kDscSignature));
    std::memcpy(container.data() + 20, data + 1, 8);
    kve::ScrambleGeneratorRun generator(size);
    for (std::size_t s = 0; s < kve::kDscSymbolCount; ++s) {
      container[32 + s] = static_cast<std::uint8_t>(data[9 + s] + generator.Next());
    }
    kve::WriteU32Le(container.data() + 16, static_cast<std::uint32_t>(size));
    container.insert(container.end(), data + 9 + kve::kDscSymbolCount, data + size);
  }
  const std::size_t capacity = std::min<std::size_t>(kve::DscDecodedSize(container), 1 << 20);
  std::vector<std::uint8_t> out(capacity);
  kve::DscDecompress(out, container);
  return 0;
}
