// The scalar tone-curve blend rows: each step once, channel by channel.
#include <algorithm>
#include <cstring>

#include "graphics/filters/tone_curve.h"
#include "graphics/kernels/transparent_pairs.h"

namespace kve {
namespace {

int Channel(std::uint32_t colour, int c) { return static_cast<int>((colour >> (8 * c)) & 0xFF); }

void BlendPixel(std::uint8_t* d, const std::uint8_t* s, const ToneBlend& blend) {
  // Ordered blue, green, red to match the pixel's bytes, so that c selects byte, table and shift
  // alike.
  const std::uint32_t* tables[3] = {blend.curve->blue, blend.curve->green, blend.curve->red};
  // Halved to 0-128 so that >> 7 divides by full strength; levels 254 and 255 both give 127.
  const int m = static_cast<int>(blend.mono_level >> 1);
  const int l = static_cast<int>(blend.level >> 1);
  // The weights add up to 257, so white gives 257 x 255 = 65535 and the tint's >> 16 cannot exceed
  // 254.
  const int y = 29 * s[0] + 151 * s[1] + 77 * s[2];
  std::uint8_t out[4];
  for (int c = 0; c < 3; ++c) {
    const int q = ((y * Channel(blend.mono_colour, c)) >> 16) - s[c];
    const int tinted = s[c] + ((q * m) >> 7);
    const int v = static_cast<int>((tables[c][tinted] >> (8 * c)) & 0xFF);
    const int k = Channel(blend.overlay_colour, c);
    // With k = 255, v = 127 gives 32385 >> 7 = 253; with k = 0, v = 128 gives 255 - 253 = 2.
    const int o = v <= 127 ? (v * k) >> 7 : 255 - (((255 - v) * (255 - k)) >> 7);
    out[c] = static_cast<std::uint8_t>(std::clamp(v + (((o - v) * l) >> 7), 0, 255));
  }
  out[3] = s[3];
  // Written only after the whole source pixel is read, so d may equal s.
  std::memcpy(d, out, 4);
}

void Onto24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, const ToneBlend& blend) {
  for (std::uint32_t x = 0; x < width; ++x) BlendPixel(d + 4 * x, s + 4 * x, blend);
}

void Onto32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, const ToneBlend& blend) {
  ForPixelsWithTransparentPairs(d, s, width, [&blend](std::uint8_t* out, const std::uint8_t* in) {
    BlendPixel(out, in, blend);
  });
}

constexpr ToneBlendRows kRows{Onto24, Onto32};

}  // namespace

const ToneBlendRows& ScalarToneBlendRows() { return kRows; }

}  // namespace kve
