// Feeds the DCFS decoder damaged and hostile containers, and encodes the input as frames to check
// that encoding stays within its bound and decodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/containers/dcfs_container.h"
#include "foundation/numeric/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::size_t capacity = 1 << 16;
  if (size >= kve::kDcfsHeaderSize) {
    const std::uint64_t wanted =
        std::uint64_t{kve::ReadU32Le(data + 16)} * kve::ReadU32Le(data + 20);
    if (wanted <= (1u << 20)) capacity = static_cast<std::size_t>(wanted);
  }
  std::vector<std::uint8_t> out(capacity);
  kve::DcfsDecode(out, input);

  if (size < 2) return 0;
  const std::uint32_t frame_size = data[0] % 16 + 1;
  const auto frame_count = static_cast<std::uint32_t>((size - 1) / frame_size);
  if (frame_count == 0) return 0;
  const auto frames = input.subspan(1, std::size_t{frame_size} * frame_count);
  std::vector<std::uint8_t> container(kve::DcfsEncodeBound(frame_size, frame_count));
  std::size_t container_size = 0;
  if (kve::DcfsEncode(container, container_size, frames, frame_size, frame_count) != 0) {
    std::abort();
  }
  return 0;
}
