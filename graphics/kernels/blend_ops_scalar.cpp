// The scalar rows of compose ops 6-9: each formula once, pixel by pixel.
#include <algorithm>

#include "graphics/kernels/blend_ops.h"

namespace kve {
namespace {

int Screen(int scaled_source, int d) {
  return std::min(255, scaled_source + d - ((scaled_source * d) >> 8));
}

// The two formulas of overlay and hard light; key picks the branch.
int Overlay(int s, int d, int key) {
  const int r = key <= 127 ? (s * d) >> 7 : 2 * (s + d) - 255 - ((s * d) >> 7);
  return std::clamp(r, 0, 255);
}

void Screen24From24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t level) {
  const int l = static_cast<int>(level);
  for (std::uint32_t i = 0; i < std::size_t{width} * 4; ++i) {
    d[i] = static_cast<std::uint8_t>(Screen((s[i] * l) >> 8, d[i]));
  }
}

void Screen24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                    std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int t = static_cast<int>((s[3] * level) >> 8);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(Screen((t * s[c]) >> 8, d[c]));
  }
}

// The amount left of v when alpha a is taken out of it at the level. The lone last pixel of an
// odd row below level 256 takes it in one step.
int Erase(int v, int a, std::uint32_t level, bool lone) {
  const int l = static_cast<int>(level);
  if (level == 256) return (v * (256 - a)) >> 8;
  if (lone) return static_cast<int>((std::int64_t{65536 - a * l} * v) >> 16);
  return (v * (256 - ((a * l) >> 8))) >> 8;
}

bool IsLone(std::uint32_t x, std::uint32_t width) { return width % 2 == 1 && x + 1 == width; }

void Erase8From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                  std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    d[x] = static_cast<std::uint8_t>(Erase(d[x], s[4 * x + 3], level, IsLone(x, width)));
  }
}

void Erase32From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    d[4 * x + 3] =
        static_cast<std::uint8_t>(Erase(d[4 * x + 3], s[4 * x + 3], level, IsLone(x, width)));
  }
}

void Erase24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int t = 256 - static_cast<int>((s[3] * level) >> 8);
    for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>((d[c] * t) >> 8);
  }
}

// d + floor((r - d) x L / 256) on all four bytes, keyed on the destination or the source.
template <bool kKeyOnSource>
void Blend24From24(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  const int l = static_cast<int>(level);
  for (std::uint32_t i = 0; i < std::size_t{width} * 4; ++i) {
    const int r = Overlay(s[i], d[i], kKeyOnSource ? s[i] : d[i]);
    d[i] =
        static_cast<std::uint8_t>(level == 256 ? r : d[i] + ((((r - d[i]) * 16) * (16 * l)) >> 16));
  }
}

// d + (((r - d) x 16 x ((a x L) >> 4)) >> 16) on the colour bytes; the fourth byte stays.
template <bool kKeyOnSource>
void Blend24From32(std::uint8_t* d, const std::uint8_t* s, std::uint32_t width,
                   std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int t = static_cast<int>((s[3] * level) >> 4);
    for (int c = 0; c < 3; ++c) {
      const int r = Overlay(s[c], d[c], kKeyOnSource ? s[c] : d[c]);
      d[c] = static_cast<std::uint8_t>(d[c] + ((((r - d[c]) * 16) * t) >> 16));
    }
  }
}

constexpr BlendRows kRows{Screen24From24,       Screen24From32,      Erase8From32,
                          Erase32From32,        Erase24From32,       Blend24From24<false>,
                          Blend24From32<false>, Blend24From24<true>, Blend24From32<true>};

}  // namespace

const BlendRows& ScalarBlendRows() { return kRows; }

}  // namespace kve
