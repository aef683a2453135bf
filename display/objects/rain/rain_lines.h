// The rain surface's lines: those the last paint drew are cleared and the new ones drawn in one
// go. The surface is cut into bands of rows; each band clears the old lines, then draws the new
// ones in order, clipped to it, so its pixels come out as clearing everything first and drawing
// everything next would leave them, while the lines it rewrites are still in the cache. The
// bands run on the particles' worker pool when there is one.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"

namespace kve {

// A line drawn for a drop, in surface pixels, and the pen colour it was drawn in.
struct RainLine {
  std::int64_t x0, y0, x1, y1;
  std::uint32_t colour;
};

// Draws cleared in colour 0, then drawn in their colours, into the 32-bit surface; nothing when
// the surface has no pixels.
void RepaintRainLines(const ImageDescriptor& surface, std::span<const RainLine> cleared,
                      std::span<const RainLine> drawn);

}  // namespace kve
