// RainLineLayer: the lines a rain surface holds, and their replacement by the lines of the next
// paint. The result is that of clearing every old line (drawing it in 0) and then drawing the
// new ones in order. A pixel that a new line draws needs no clearing, so where a drop's new
// line runs along the same column (or row) as its old one, only the part of the old line that
// the new one leaves is cleared: rain falling straight down moves a few pixels a paint, and
// each pixel written lies in a cache line of its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "display/objects/rain/line_steps.h"
#include "display/objects/rain/painter32.h"
#include "display/objects/rain/rain_generator.h"
#include "graphics/image_descriptor.h"

namespace kve {

class RainLineLayer {
 public:
  // Clears the lines drawn last and draws lines (in the order of their drops' numbers), each in
  // its colour, into the 32-bit surface.
  void Redraw(const ImageDescriptor& surface, std::span<const RainLine> lines);
  // For a new surface, which holds none of the last lines.
  void Forget() { held_.clear(); }

 private:
  struct Stroke {
    LineSteps steps;
    std::uint64_t drop;
    std::uint32_t colour;
  };
  // Clears the held strokes, except what their drops' new strokes draw again, and draws the
  // new strokes.
  void Replace(NCPainter32& painter) const;

  std::vector<Stroke> held_;
  std::vector<Stroke> next_;
};

}  // namespace kve
