#include "display/objects/rain/rain_lines.h"

#include <algorithm>
#include <vector>

#include "display/objects/rain/painter32.h"
#include "display/particles/particle_jobs.h"

namespace kve {
namespace {

// On a pool, a band is small enough that the lines it rewrites stay in the cache and tall enough
// that a drop's line seldom crosses into the next one. Alone, the whole surface is one band.
constexpr std::uint32_t kBandRows = 128;

// For every band, the indices of the lines that reach it, in line order: band b has
// entries[start[b]] up to entries[start[b + 1]].
struct BandLists {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> entries;

  std::span<const std::uint32_t> In(std::uint32_t band) const {
    return std::span<const std::uint32_t>(entries).subspan(start[band],
                                                           start[band + 1] - start[band]);
  }
};

// The first and last band of the rows a line reaches; false when it lies wholly outside.
bool BandsOf(const RainLine& line, const ImageDescriptor& surface, std::uint32_t band_rows,
             std::uint32_t* first, std::uint32_t* last) {
  const std::int64_t top = std::min(line.y0, line.y1), bottom = std::max(line.y0, line.y1);
  const std::int64_t height = surface.height;
  if (bottom < 0 || top >= height || std::max(line.x0, line.x1) < 0 ||
      std::min(line.x0, line.x1) >= std::int64_t{surface.width})
    return false;
  *first = static_cast<std::uint32_t>(std::max<std::int64_t>(top, 0) / band_rows);
  *last = static_cast<std::uint32_t>(std::min(bottom, height - 1) / band_rows);
  return true;
}

void SortIntoBands(std::span<const RainLine> lines, const ImageDescriptor& surface,
                   std::uint32_t band_rows, std::uint32_t bands, BandLists* lists) {
  std::vector<std::uint32_t>& start = lists->start;
  start.assign(bands + 1, 0);
  std::uint32_t first = 0, last = 0;
  for (const RainLine& line : lines) {
    if (!BandsOf(line, surface, band_rows, &first, &last)) continue;
    for (std::uint32_t b = first; b <= last; ++b) ++start[b + 1];
  }
  for (std::uint32_t b = 0; b < bands; ++b) start[b + 1] += start[b];
  lists->entries.resize(start[bands]);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    if (!BandsOf(lines[i], surface, band_rows, &first, &last)) continue;
    for (std::uint32_t b = first; b <= last; ++b) lists->entries[next[b]++] = i;
  }
}

}  // namespace

void RepaintRainLines(const ImageDescriptor& surface, std::span<const RainLine> cleared,
                      std::span<const RainLine> drawn) {
  if (surface.pixels == nullptr || std::int64_t{surface.width} * 4 > surface.pitch) return;
  const std::uint32_t band_rows = UsableParticlePool() != nullptr ? kBandRows : surface.height;
  const std::uint32_t bands = (surface.height + band_rows - 1) / band_rows;
  BandLists old_lines, new_lines;
  SortIntoBands(cleared, surface, band_rows, bands, &old_lines);
  SortIntoBands(drawn, surface, band_rows, bands, &new_lines);
  auto paint = [&](std::uint32_t first, std::uint32_t end) {
    NCPainter32 painter;
    painter.Attach(surface.pixels, surface.width, surface.height, surface.pitch);
    for (std::uint32_t b = first; b < end; ++b) {
      const auto top = static_cast<std::int32_t>(b * band_rows);
      painter.SetClipRect(nullptr, 0, top, static_cast<std::int32_t>(surface.width) - 1,
                          top + static_cast<std::int32_t>(band_rows) - 1);
      painter.SetPenColour(0);
      for (const std::uint32_t i : old_lines.In(b)) {
        painter.DrawLine(cleared[i].x0, cleared[i].y0, cleared[i].x1, cleared[i].y1);
      }
      for (const std::uint32_t i : new_lines.In(b)) {
        painter.SetPenColour(drawn[i].colour);
        painter.DrawLine(drawn[i].x0, drawn[i].y0, drawn[i].x1, drawn[i].y1);
      }
    }
  };
  RunInChunks(bands, 1, paint);
}

}  // namespace kve
