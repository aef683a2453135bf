#include "display/objects/rain/rain_line_layer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kve {
namespace {

constexpr int kSlopeBits = 12;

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

bool InOneColumn(const LineSteps& steps) {
  return steps.count == 1 || (!steps.x_major && steps.slope == 0);
}

}  // namespace

template <typename Clear>
void RainLineLayer::ForEachHeld(Clear clear) const {
  // Both lists go up by drop number: a held drop's new stroke is found walking along.
  auto next = next_.begin();
  for (const Stroke& held : held_) {
    while (next != next_.end() && next->drop < held.drop) ++next;
    clear(held.steps, next != next_.end() && next->drop == held.drop ? &next->steps : nullptr);
  }
}

void RainLineLayer::RedrawInOrder(NCPainter32& painter) const {
  painter.SetPenColour(0);
  ForEachHeld([&](const LineSteps& held, const LineSteps* next) {
    if (next == nullptr || !SameLineOfPixels(held, *next)) return painter.DrawSteps(held);
    const auto [held_first, held_last] = Span(held);
    const auto [next_first, next_last] = Span(*next);
    for (const auto& [first, last] : {std::pair{held_first, std::min(held_last, next_first - 1)},
                                      std::pair{std::max(held_first, next_last + 1), held_last}}) {
      if (first > last) continue;
      LineSteps part = held;
      part.a = first;
      part.a_step = 1;
      part.count = last - first + 1;
      painter.DrawSteps(part);
    }
  });
  for (const Stroke& stroke : next_) {
    painter.SetPenColour(stroke.colour);
    painter.DrawSteps(stroke.steps);
  }
}

void RainLineLayer::AddRun(const LineSteps& steps, std::int64_t first, std::int64_t last,
                           std::uint32_t colour) {
  if (first > last) return;
  // A single pixel may be a row's step: its column is then the major coordinate.
  const std::int64_t column = steps.x_major ? steps.a : steps.b >> kSlopeBits;
  runs_.push_back({static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(first),
                   static_cast<std::uint32_t>(last - first + 1), colour});
}

void RainLineLayer::RedrawByColumn(const ImageDescriptor& surface) {
  runs_.clear();
  ForEachHeld([&](const LineSteps& held, const LineSteps* next) {
    const auto [first, last] =
        held.x_major ? std::pair{held.b >> kSlopeBits, held.b >> kSlopeBits} : Span(held);
    if (next == nullptr || held.x_major || !SameLineOfPixels(held, *next))
      return AddRun(held, first, last, 0);
    const auto [next_first, next_last] = Span(*next);
    AddRun(held, first, std::min(last, next_first - 1), 0);
    AddRun(held, std::max(first, next_last + 1), last, 0);
  });
  for (const Stroke& stroke : next_) {
    const LineSteps& steps = stroke.steps;
    const auto [first, last] =
        steps.x_major ? std::pair{steps.b >> kSlopeBits, steps.b >> kSlopeBits} : Span(steps);
    AddRun(steps, first, last, stroke.colour);
  }
  // A stable sort by column keeps each column's clearing before its drawing, in order.
  column_starts_.assign(surface.width + 1, 0);
  for (const Run& run : runs_) ++column_starts_[run.column + 1];
  for (std::uint32_t c = 0; c < surface.width; ++c) column_starts_[c + 1] += column_starts_[c];
  sorted_.resize(runs_.size());
  for (const Run& run : runs_) sorted_[column_starts_[run.column]++] = run;
  const std::ptrdiff_t pitch = surface.pitch;
  for (const Run& run : sorted_) {
    std::uint8_t* pixel = surface.pixels + run.top * pitch + 4 * std::ptrdiff_t{run.column};
    for (std::uint32_t i = 0; i < run.count; ++i, pixel += pitch)
      std::memcpy(pixel, &run.colour, 4);
  }
}

void RainLineLayer::Redraw(const ImageDescriptor& surface, std::span<const RainLine> lines) {
  NCPainter32 painter;
  if (!painter.Attach(surface.pixels, surface.width, surface.height, surface.pitch)) return;
  next_.clear();
  bool next_in_columns = true;
  for (const RainLine& line : lines) {
    Stroke stroke;
    if (!painter.FindSteps(line.x0, line.y0, line.x1, line.y1, &stroke.steps)) continue;
    stroke.drop = line.drop;
    stroke.colour = line.colour;
    next_in_columns = next_in_columns && InOneColumn(stroke.steps);
    next_.push_back(stroke);
  }
  if (held_in_columns_ && next_in_columns) {
    RedrawByColumn(surface);
  } else {
    RedrawInOrder(painter);
  }
  std::swap(held_, next_);
  held_in_columns_ = next_in_columns;
}

}  // namespace kve
