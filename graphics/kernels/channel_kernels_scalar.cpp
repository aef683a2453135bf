// The scalar channel and mask rows: each formula once, pixel by pixel.
#include <cstring>

#include "graphics/kernels/channel_kernels.h"

namespace kve {
namespace {

// Copying through memcpy allows any alignment. On little-endian x86 the first byte, blue, lands in
// the low 8 bits and the fourth in the top 8, which the masks in the rows below rely on.
std::uint32_t LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StorePixel(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// The weights add up to 256, so white gives 255 x 256 = 65280 and a shift by 8 brings it back to
// exactly 255.
std::uint32_t Grey(const std::uint8_t* p) { return 77 * p[2] + 151 * p[1] + 28 * p[0]; }

void Luminance24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) d[x] = static_cast<std::uint8_t>(Grey(s + 4 * x) >> 8);
}

// Grey and alpha are multiplied first and shifted once, so only one rounding down takes place. The
// largest product, 65280 x 255, fits 32 bits; shifted by 16 it gives 254, so opaque white ends one
// below 255.
void Luminance32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    d[x] = static_cast<std::uint8_t>((Grey(s + 4 * x) * s[4 * x + 3]) >> 16);
  }
}

void Invert8(std::uint8_t* image, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) image[x] = static_cast<std::uint8_t>(255 - image[x]);
}

void ChannelView(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t view) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint32_t v = LoadPixel(s + 4 * x);
    std::uint32_t shown = 0;
    switch (view) {
      case 0:
        shown = v & 0xFF;
        break;
      case 1:
        shown = v & 0xFF00;
        break;
      case 2:
        shown = v & 0xFF0000;
        break;
      default:
        // The multiplication repeats the byte in all three colour places: 0x80 becomes 0x808080.
        shown = (v >> 24) * 0x010101;
        break;
    }
    StorePixel(d + 4 * x, 0xFF000000 | shown);
  }
}

void AlphaFromMask8(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t colour) {
  for (std::uint32_t x = 0; x < width; ++x) {
    StorePixel(d + 4 * x, (std::uint32_t{s[x]} << 24) | (colour & 0xFFFFFF));
  }
}

// Pixels of weight 256 or more are skipped whole, fourth byte included; the step of d sits in the
// loop header so that the skip still advances it. For the others, colour 200, pixel 100 and weight
// 128 give f = 64 and 200 + ((-100 x 64) >> 7) = 150.
void FillThroughMask(std::uint8_t* d, const std::uint8_t* mask, std::uint32_t width,
                     std::uint32_t colour, std::uint32_t shift, std::int32_t bias) {
  const int c[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                    static_cast<int>((colour >> 16) & 0xFF)};
  for (std::uint32_t x = 0; x < width; ++x, d += 4) {
    const std::int32_t w = static_cast<std::int32_t>(std::uint32_t{mask[x]} << shift) + bias;
    if (w >= 256) continue;
    const int f = w <= 0 ? 0 : w >> 1;
    for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>(c[i] + (((d[i] - c[i]) * f) >> 7));
    d[3] = 0;
  }
}

void ExtractAlpha(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) d[x] = s[4 * x + 3];
}

// The shift rounds a negative difference down: from 200 toward 100 at level 64 it adds -6400 >> 8
// = -25, giving 175. At level 1 a step from 10 to 9 is therefore taken at once, while 9 to 10
// stays at 9.
void MixAlphas(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
               std::uint32_t level) {
  const int l = static_cast<int>(level);
  for (std::uint32_t x = 0; x < width; ++x) {
    const int a1 = a[4 * x + 3];
    const int a2 = b[4 * x + 3];
    d[x] = static_cast<std::uint8_t>(a1 + (((a2 - a1) * l) >> 8));
  }
}

void CopyAlphaWithColour(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                         std::uint32_t colour) {
  for (std::uint32_t x = 0; x < width; ++x) {
    StorePixel(d + 4 * x, (LoadPixel(s + 4 * x) & 0xFF000000) | (colour & 0xFFFFFF));
  }
}

// The entries follow the field order of ChannelRows. Several fields share a pointer type, so two
// swapped rows would still compile.
constexpr ChannelRows kRows{Luminance24,  Luminance32,    Invert8,
                            ChannelView,  AlphaFromMask8, FillThroughMask,
                            ExtractAlpha, MixAlphas,      CopyAlphaWithColour};

}  // namespace

const ChannelRows& ScalarChannelRows() { return kRows; }

}  // namespace kve
