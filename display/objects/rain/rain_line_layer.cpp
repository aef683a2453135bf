#include "display/objects/rain/rain_line_layer.h"

#include <algorithm>
#include <utility>

namespace kve {
namespace {

// The first and the last major coordinate of steps.
std::pair<std::int64_t, std::int64_t> Span(const LineSteps& steps) {
  const std::int64_t end = steps.a + (steps.count - 1) * steps.a_step;
  return {std::min(steps.a, end), std::max(steps.a, end)};
}

// True when the new steps draw again every pixel of held whose major coordinate they reach:
// both run along the same column or row.
bool SameLineOfPixels(const LineSteps& held, const LineSteps& next) {
  return held.slope == 0 && next.slope == 0 && held.x_major == next.x_major && held.b == next.b;
}

}  // namespace

void RainLineLayer::Replace(NCPainter32& painter) const {
  painter.SetPenColour(0);
  // Both lists go up by drop number: a held drop's new stroke is found walking along.
  auto next = next_.begin();
  for (const Stroke& held : held_) {
    while (next != next_.end() && next->drop < held.drop) ++next;
    if (next == next_.end() || next->drop != held.drop ||
        !SameLineOfPixels(held.steps, next->steps)) {
      painter.DrawSteps(held.steps);
      continue;
    }
    const auto [held_first, held_last] = Span(held.steps);
    const auto [next_first, next_last] = Span(next->steps);
    for (const auto& [first, last] : {std::pair{held_first, std::min(held_last, next_first - 1)},
                                      std::pair{std::max(held_first, next_last + 1), held_last}}) {
      if (first > last) continue;
      LineSteps part = held.steps;
      part.a = first;
      part.a_step = 1;
      part.count = last - first + 1;
      painter.DrawSteps(part);
    }
  }
  for (const Stroke& stroke : next_) {
    painter.SetPenColour(stroke.colour);
    painter.DrawSteps(stroke.steps);
  }
}

void RainLineLayer::Redraw(const ImageDescriptor& surface, std::span<const RainLine> lines) {
  NCPainter32 painter;
  if (!painter.Attach(surface.pixels, surface.width, surface.height, surface.pitch)) return;
  next_.clear();
  for (const RainLine& line : lines) {
    Stroke stroke;
    if (!painter.FindSteps(line.x0, line.y0, line.x1, line.y1, &stroke.steps)) continue;
    stroke.drop = line.drop;
    stroke.colour = line.colour;
    next_.push_back(stroke);
  }
  Replace(painter);
  std::swap(held_, next_);
}

}  // namespace kve
