// RainLineLayer: the lines a rain surface holds, and their replacement by the lines of the next
// paint. The result is that of clearing every old line (drawing it in 0) and then drawing the
// new ones in order, but less is written:
//  - a pixel that a new line draws needs no clearing, so where a drop's new line runs along the
//    same column (or row) as its old one, only the part of the old line that the new one leaves
//    is cleared: rain falling straight down moves a few pixels a paint;
//  - when every line, old and new, lies in one column (rain falling straight down, seen level),
//    the columns are independent of each other, and the work goes column by column from the
//    left, each column's clearing before its drawing, so that the cache lines one column
//    writes are still at hand for the next fifteen.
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
  void Forget() {
    held_.clear();
    held_in_columns_ = true;
  }

 private:
  struct Stroke {
    LineSteps steps;
    std::uint64_t drop;
    std::uint32_t colour;
  };
  // Pixels of one column, from a row down.
  struct Run {
    std::uint32_t column;
    std::uint32_t top;
    std::uint32_t count;
    std::uint32_t colour;
  };

  // Calls clear(held stroke, its drop's new stroke or null) for every held stroke, in order.
  template <typename Clear>
  void ForEachHeld(Clear clear) const;
  void RedrawInOrder(NCPainter32& painter) const;
  void RedrawByColumn(const ImageDescriptor& surface);
  void AddRun(const LineSteps& steps, std::int64_t first, std::int64_t last, std::uint32_t colour);

  std::vector<Stroke> held_;
  std::vector<Stroke> next_;
  bool held_in_columns_ = true;
  std::vector<Run> runs_;
  std::vector<Run> sorted_;
  std::vector<std::uint32_t> column_starts_;
};

}  // namespace kve
