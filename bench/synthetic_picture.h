// The synthetic 1920 x 1080 picture of the picture codec benchmarks: diagonal gradients, a flat
// panel with sharp edges, a noisy band and, at 4 bytes per pixel, a soft alpha ramp; pixels in
// the bitmap byte order (blue, green, red, alpha), rows without padding.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kve::bench {

inline constexpr std::uint32_t kPictureWidth = 1920;
inline constexpr std::uint32_t kPictureHeight = 1080;

inline std::vector<std::uint8_t> SyntheticPicture(std::uint32_t channels) {
  std::mt19937 random(1080);
  std::vector<std::uint8_t> pixels(std::size_t{kPictureWidth} * kPictureHeight * channels);
  for (std::uint32_t y = 0; y < kPictureHeight; ++y) {
    for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * kPictureWidth + x) * channels;
      std::uint32_t b = (x + y) / 12, g = x / 8, r = 255 - y / 5;
      if (x > 1200 && y < 500) b = g = r = 40;  // flat panel
      if (y > 700 && y < 900) {                 // noisy band
        b += random() % 48;
        g += random() % 48;
        r += random() % 48;
      }
      p[0] = static_cast<std::uint8_t>(b);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(r);
      if (channels == 4) p[3] = static_cast<std::uint8_t>(x < 960 ? 255 : 255 - (x - 960) / 4);
    }
  }
  return pixels;
}

}  // namespace kve::bench
