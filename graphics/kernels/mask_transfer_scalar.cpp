// The scalar mask transfer rows: each formula once, pixel by pixel.
#include <cstring>

#include "graphics/kernels/mask_transfer.h"

namespace kve {
namespace {

// Writes the source colour with a new alpha (the source may be the destination).
void WithAlpha(std::uint8_t* d, const std::uint8_t* s, std::uint32_t alpha) {
  // The pixel is read whole before it is written, so s may equal d. The alpha must be at most 255,
  // as the shift by 24 drops higher bits.
  std::uint32_t v;
  std::memcpy(&v, s, 4);
  v = (v & 0xFFFFFF) | (alpha << 24);
  std::memcpy(d, &v, 4);
}

void Mask32From24(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                  std::uint32_t width, std::uint32_t keep) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // A 24-bit pixel also takes four bytes here, and its fourth is ignored. Mask alpha 200 with
    // keep 128 gives 25600 >> 8 = 100.
    WithAlpha(d + 4 * x, s + 4 * x, (mask[4 * x + 3] * keep) >> 8);
  }
}

void Mask32From32(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                  std::uint32_t width, std::uint32_t keep) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // The largest product, 255 x 255 x 256, fits in 32 bits and gives 254, so two opaque alphas do
    // not quite make 255.
    WithAlpha(d + 4 * x, s + 4 * x, (s[4 * x + 3] * mask[4 * x + 3] * keep) >> 16);
  }
}

void Mask8From24(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                 std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) WithAlpha(d + 4 * x, s + 4 * x, mask[x]);
}

void Mask8From32(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                 std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // Neither factor is raised by 1 here, so 255 with 255 gives 65025 >> 8 = 254.
    WithAlpha(d + 4 * x, s + 4 * x, (s[4 * x + 3] * mask[x]) >> 8);
  }
}

void Mask8Onto8(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // The + 1 makes mask 255 leave s unchanged ((256 x s) >> 8), while mask 0 gives s >> 8 = 0.
    d[x] = static_cast<std::uint8_t>(((mask[x] + 1) * s[x]) >> 8);
  }
}

constexpr MaskTransferRows kRows{Mask32From24, Mask32From32, Mask8From24, Mask8From32, Mask8Onto8};

}  // namespace

const MaskTransferRows& ScalarMaskTransferRows() { return kRows; }

}  // namespace kve
