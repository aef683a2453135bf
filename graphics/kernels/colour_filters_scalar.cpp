// The scalar colour filter rows: each formula once, pixel by pixel.
#include <algorithm>
#include <cstring>

#include "graphics/kernels/colour_filters.h"
#include "graphics/kernels/transparent_pairs.h"

namespace kve {
namespace {

// Byte 0 is the lowest: for colour 0x102030, i = 0 gives 0x30 and i = 2 gives 0x10. The result is
// a signed int so that differences taken with it may go below zero.
int ColourByte(std::uint32_t colour, int i) { return static_cast<int>((colour >> (8 * i)) & 0xFF); }

// Steps four bytes per pixel for 24-bit images too. Each call gets one pixel's output and input,
// which are the same address when filtering in place.
template <typename Pixel>
void EveryPixel(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, Pixel pixel) {
  for (std::uint32_t x = 0; x < width; ++x) pixel(d + 4 * x, s + 4 * x);
}

void Subtract(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
              std::uint32_t level) {
  EveryPixel(d, s, width, [&](std::uint8_t* out, const std::uint8_t* in) {
    for (int i = 0; i < 4; ++i) {
      // At level 256 this is the colour byte itself. Byte 200 at level 128 gives 100, so a source
      // byte of 60 would reach -40 and is held at 0.
      const int k = (ColourByte(colour, i) * static_cast<int>(level)) >> 8;
      out[i] = static_cast<std::uint8_t>(std::max(0, in[i] - k));
    }
  });
}

void Add(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
         std::uint32_t level) {
  EveryPixel(d, s, width, [&](std::uint8_t* out, const std::uint8_t* in) {
    // Stops at three, so the colour's top byte has no effect here, unlike in Subtract.
    for (int i = 0; i < 3; ++i) {
      const int k = (ColourByte(colour, i) * static_cast<int>(level)) >> 8;
      out[i] = static_cast<std::uint8_t>(std::min(255, in[i] + k));
    }
    out[3] = in[3];
  });
}

// s + (((t - s) x (level >> 1)) >> 7) for the colour bytes, the fourth byte kept.
template <typename Target>
auto MixToward(std::uint32_t level, Target target) {
  // f runs from 0 to 128, so an odd level acts like the even one below it, and level 256 lands
  // exactly on the target.
  const int f = static_cast<int>(level >> 1);
  return [f, target](std::uint8_t* out, const std::uint8_t* in) {
    // Results are gathered here first because the grey target reads all three source bytes for
    // every channel; in place, storing byte 0 early would change the grey used for bytes 1 and 2.
    std::uint8_t result[4];
    for (int i = 0; i < 3; ++i) {
      // The shift rounds negative steps down: from 10 toward 5 with f = 64, -320 >> 7 is -3,
      // giving 7.
      result[i] = static_cast<std::uint8_t>(in[i] + (((target(in, i) - in[i]) * f) >> 7));
    }
    result[3] = in[3];
    std::memcpy(out, result, 4);
  };
}

auto MonochromeTarget(std::uint32_t colour) {
  return [colour](const std::uint8_t* in, int i) {
    // The weights add up to 256, so y is at most 65280. White tinted by 255 therefore comes out as
    // 254, not 255.
    const int y = 29 * in[0] + 150 * in[1] + 77 * in[2];
    return (y * ColourByte(colour, i)) >> 16;
  };
}

auto XorTarget(std::uint32_t colour) {
  return [colour](const std::uint8_t* in, int i) { return in[i] ^ ColourByte(colour, i); };
}

void Monochrome24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
                  std::uint32_t level) {
  EveryPixel(d, s, width, MixToward(level, MonochromeTarget(colour)));
}
void Monochrome32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
                  std::uint32_t level) {
  ForPixelsWithTransparentPairs(d, s, width, MixToward(level, MonochromeTarget(colour)));
}
void Xor24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
           std::uint32_t level) {
  EveryPixel(d, s, width, MixToward(level, XorTarget(colour)));
}
void Xor32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
           std::uint32_t level) {
  ForPixelsWithTransparentPairs(d, s, width, MixToward(level, XorTarget(colour)));
}

void Mix(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
         std::uint32_t level) {
  const int l = static_cast<int>(level);
  EveryPixel(d, s, width, [&](std::uint8_t* out, const std::uint8_t* in) {
    for (int i = 0; i < 3; ++i) {
      // The weights add up to 256, so the sum never passes 65280 and needs no clamp. Source 200
      // and colour 100 at level 64 give 44800 >> 8 = 175.
      out[i] = static_cast<std::uint8_t>((in[i] * (256 - l) + ColourByte(colour, i) * l) >> 8);
    }
    out[3] = in[3];
  });
}

void Mix555(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width, std::uint32_t colour,
            std::uint32_t level) {
  const int l = static_cast<int>(level);
  // The top five bits of each colour byte, shifted to where that field sits in a 5-5-5 pixel, so
  // they line up with the masks below.
  const int fields[3] = {static_cast<int>((colour >> 3) & 31),
                         static_cast<int>((colour >> 6) & 0x3E0),
                         static_cast<int>((colour >> 9) & 0x7C00)};
  const int masks[3] = {31, 0x3E0, 0x7C00};
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint16_t v;
    std::memcpy(&v, s + 2 * x, 2);
    int out = 0;
    for (int i = 0; i < 3; ++i)
      out += (((v & masks[i]) * (256 - l) + fields[i] * l) >> 8) & masks[i];
    const auto result = static_cast<std::uint16_t>(out);
    std::memcpy(d + 2 * x, &result, 2);
  }
}

// Filled by position, so the order must follow the struct; the members share one type, and a
// swapped pair would still compile.
constexpr ColourFilterRows kRows{Subtract, Add,   Monochrome24, Monochrome32,
                                 Xor24,    Xor32, Mix,          Mix555};

}  // namespace

const ColourFilterRows& ScalarColourFilterRows() { return kRows; }

}  // namespace kve
