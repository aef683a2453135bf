// Feeds the SDC reader and decompressor damaged and hostile data, and checks that whatever is
// written reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/containers/sdc_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // The input as a container (the sum and xor stop most of them early)...
  if (kve::IsSdcContainer(input)) {
    std::vector<std::uint8_t> out(std::min<std::size_t>(kve::SdcUncompressedSize(input), 1 << 20));
    kve::ReadSdcContainer(out, input);
  }
  // ...and as a payload, with an output of a size taken from its first byte.
  std::vector<std::uint8_t> small(size > 0 ? data[0] * 16u : 0);
  kve::SdcDecompress(small, input);

  std::vector<std::uint8_t> container(kve::SdcContainerBound(size));
  const std::size_t written = kve::WriteSdcContainer(container, input, size % 1000);
  if (written == 0) std::abort();
  container.resize(written);
  std::vector<std::uint8_t> back(size);
  if (kve::ReadSdcContainer(back, container) != size || back != std::vector(data, data + size)) {
    std::abort();
  }
  return 0;
}
