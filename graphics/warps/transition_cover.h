// The per-pixel rules of the mask kernels that both forms share.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kve::cover {

// The alpha that TransitionMaskToAlpha gives a pixel.
inline std::uint32_t Alpha(std::uint8_t m, std::uint32_t shift, std::int32_t bias,
                           bool source_alpha, std::uint8_t sa) {
  const std::int32_t cover = std::clamp(bias - (std::int32_t{m} << shift), 0, 255);
  return source_alpha ? (static_cast<std::uint32_t>(cover) * sa) >> 8
                      : static_cast<std::uint32_t>(cover);
}

// The factor row of a pixel drawn through the mask, or -1 where the pixel is left.
inline int BlendIndex(std::uint8_t m, std::uint32_t shift, std::int64_t bias, bool source_alpha,
                      std::uint8_t sa) {
  const std::int64_t cover = bias - (std::int64_t{m} << shift);
  if (cover <= 0) return -1;
  if (!source_alpha) return cover < 256 ? static_cast<int>(cover >> 1) : 128;
  if (sa < 2) return -1;
  return static_cast<int>((std::min<std::int64_t>(cover, 256) * sa) >> 9);
}

}  // namespace kve::cover
