// The pixels of a one-pixel line through a clip rectangle, as steps: the major axis (the one
// with the larger distance between the ends; x on a tie) moves one pixel a step while the other
// coordinate advances by a 20.12 slope from the first end's pixel centre. Clipping finds the
// first and the last step inside at once, so a line costs the same wherever its ends lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

struct LineSteps {
  bool x_major = true;
  std::int64_t a = 0;       // the major coordinate of the first pixel
  std::int64_t b = 0;       // the other coordinate of the first pixel, 20.12
  std::int64_t a_step = 1;  // +1 or -1
  std::int64_t slope = 0;   // the change of b per step, 20.12
  std::int64_t count = 0;   // pixels
};

// The steps of the line from (x0, y0) to (x1, y1) inside clip (not empty), or false when none
// of its pixels lie inside. Ends beyond 2^48 in either axis are refused.
bool ClipLineSteps(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                   const PixelRect& clip, LineSteps* steps);

// Writes colour whole into every pixel of steps (which lie inside the 32-bit pixel area).
void PlotLineSteps(std::uint8_t* pixels, std::ptrdiff_t pitch, const LineSteps& steps,
                   std::uint32_t colour);

}  // namespace kve
