// The scalar sine wave row: each destination byte from the two source bytes at its place.
#include "graphics/filters/sine_wave.h"

namespace kve {
namespace {

void Row(std::uint8_t* d, const std::uint8_t* s, std::uint32_t destination_width,
         std::uint32_t source_width, std::int64_t offset) {
  const std::int64_t start = offset >> 16;
  const int f = static_cast<int>((offset >> 12) & 15);
  const auto byte = [&](std::int64_t i, int c) -> int {
    return i >= 0 && i < source_width ? s[4 * i + c] : 0;
  };
  for (std::uint32_t x = 0; x < destination_width; ++x) {
    const std::int64_t i = start + x;
    for (int c = 0; c < 4; ++c) {
      const int a = byte(i, c);
      d[4 * x + c] = static_cast<std::uint8_t>(a + (((byte(i + 1, c) - a) * f) >> 4));
    }
  }
}

}  // namespace

SineWaveRow ScalarSineWaveRow() { return Row; }

}  // namespace kve
