// Area queries, trajectories and the raised wall corners they meet.
#include <algorithm>
#include <cmath>

#include "strategy/fields/grid_field_manager.h"

namespace kve {
namespace {

constexpr std::int64_t kOne = 0x10000;  // one cell, or one height level, in 16.16
constexpr double kSampledDrop = 1024;   // cells

// Saturates instead of wrapping, so a point beyond the 16.16 range lands on its edge and keeps its
// sign.
std::int32_t Fixed32(__int128 value) {
  return static_cast<std::int32_t>(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Looks at each grid vertex through the cell at its lower-x, higher-y side. Where that cell's
// ground lies below the tops of both its upper and right neighbours, the lower of the two tops
// becomes the corner's height. With ground 0, up 5 and right 3, the four cells round the vertex
// get 3; untouched corners stay 0.
std::uint32_t DCTELgclGrdFldMngr::BuildCornerHeights() {
  if (!HasGrid()) return field_codes::kNoGrid;
  corner_heights_.assign(cells().size(), {0, 0, 0, 0});
  const std::size_t w = static_cast<std::size_t>(width());
  for (std::int32_t y = 1; y < height(); ++y) {
    for (std::int32_t x = 0; x + 1 < width(); ++x) {
      const std::int64_t up = CellAt(x, y - 1).Top();
      const std::int64_t right = CellAt(x + 1, y).Top();
      const std::int64_t ground = CellAt(x, y).ground;
      if (ground >= up || ground >= right) continue;
      const std::int32_t v = Clamp32(std::min(up, right));
      const std::size_t here = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
      // Bit 0 of the index stands for the cell's high-x side and bit 1 for its high-y side. The
      // vertex is the upper cell's high-x, high-y corner, hence 3, and the right cell's low-x,
      // low-y corner, hence 0.
      corner_heights_[here - w][3] = v;
      corner_heights_[here - w + 1][2] = v;
      corner_heights_[here][1] = v;
      corner_heights_[here + 1][0] = v;
    }
  }
  return field_codes::kOk;
}

// Both lists are cleared before any check, so a failure leaves them empty. An origin outside the
// grid is no error: it gives kOk and no cells. The lists stay parallel, in row order, with
// distances in 16.16.
std::uint32_t DCTELgclGrdFldMngr::QueryArea(AreaCells& out, const AreaQuery& query) {
  out.cells.clear();
  out.distances.clear();
  if (!HasGrid()) return field_codes::kNoGrid;
  if (!Inside(query.x, query.y)) return field_codes::kOk;
  const std::int64_t g0 = CellAt(query.x, query.y).ground;
  // No cell farther across than the largest reach (at the lowest or the highest ground) can be
  // in range, so only the square around the origin that it spans is looked at.
  const __int128 widest =
      std::max(Reach(query, g0, lowest_ground()), Reach(query, g0, highest_ground())) / kOne + 1;
  const auto span = static_cast<std::int64_t>(
      std::min<__int128>(widest, std::max<std::int64_t>(width(), height())));
  const auto first_x = static_cast<std::int32_t>(std::max<std::int64_t>(0, query.x - span));
  const auto last_x =
      static_cast<std::int32_t>(std::min<std::int64_t>(width() - 1, query.x + span));
  const auto first_y = static_cast<std::int32_t>(std::max<std::int64_t>(0, query.y - span));
  const auto last_y =
      static_cast<std::int32_t>(std::min<std::int64_t>(height() - 1, query.y + span));
  for (std::int32_t cy = first_y; cy <= last_y; ++cy) {
    for (std::int32_t cx = first_x; cx <= last_x; ++cx) {
      std::int64_t d = 0;
      if (!Reaches(query, g0, cx, cy, d)) continue;
      out.cells.push_back({cx, cy});
      out.distances.push_back(Clamp32(d));
    }
  }
  return field_codes::kOk;
}

bool DCTELgclGrdFldMngr::IsInArea(const AreaQuery& query, std::int32_t x, std::int32_t y) {
  if (!HasGrid() || !Inside(query.x, query.y) || !Inside(x, y)) return false;
  std::int64_t d = 0;
  return Reaches(query, CellAt(query.x, query.y).ground, x, y, d);
}

// Gives range * (1 + (g0 - ground) * factor / 256) in 16.16, plus a quarter cell of tolerance.
// Range 5 and factor 32 from ground 2 down to ground 0 give 6.25 + 0.25 = 6.5 cells. The 128-bit
// products keep large arguments from overflowing.
__int128 DCTELgclGrdFldMngr::Reach(const AreaQuery& query, std::int64_t g0, std::int64_t ground) {
  const __int128 s = __int128{query.range} * query.height_factor * 256;
  const __int128 v = g0 * s + __int128{query.range} * kOne - ground * s;
  // A negative result becomes 0 without the tolerance, and since the distance must be below the
  // reach, such a cell is refused.
  return v < 0 ? 0 : v + 0x4000;
}

// Runs the cheap distance and unit tests before the costly trace. The distance is left in d even
// when the answer is false.
bool DCTELgclGrdFldMngr::Reaches(const AreaQuery& query, std::int64_t g0, std::int32_t x,
                                 std::int32_t y, std::int64_t& d) {
  const std::int32_t ground = CellAt(x, y).ground;
  const double distance =
      CellDistance(x, y, ground, query.x, query.y, static_cast<std::int32_t>(g0)) *
      static_cast<double>(kOne);
  // The cap keeps the conversion to a 64-bit integer defined for huge distances.
  d = static_cast<std::int64_t>(std::min(distance, 0x1p62));
  if (d >= Reach(query, g0, ground)) return false;
  if (query.only_units && FindUnitAt(x, y) == nullptr) return false;
  std::uint32_t reached = 0;
  const std::uint32_t code =
      TraceTrajectory(reached, x, y, query.x, query.y, query.arc_height, query.ignore_units);
  const bool origin = x == query.x && y == query.y;
  // TraceTrajectory refuses a target equal to the origin, so the origin can enter an area only
  // through the second clause.
  return (code == field_codes::kOk && reached == 1) || (origin && !query.exclude_origin);
}

// Builds a path from origin to target, then walks it sample by sample until something stops it or
// it ends. A blocked path is still kOk with reached 0; the error codes leave reached unwritten.
std::uint32_t DCTELgclGrdFldMngr::TraceTrajectory(std::uint32_t& reached, std::int32_t tx,
                                                  std::int32_t ty, std::int32_t ox, std::int32_t oy,
                                                  std::int32_t arc_height, bool ignore_units) {
  if (!HasGrid()) return field_codes::kNoGrid;
  if (!Inside(tx, ty) || (tx == ox && ty == oy)) return field_codes::kOutsideGrid;
  if (!Inside(ox, oy)) return field_codes::kBadOrigin;
  const std::int64_t origin_ground = CellAt(ox, oy).ground;
  const std::int64_t target_ground = CellAt(tx, ty).ground;
  const double distance =
      CellDistance(tx, ty, CellAt(tx, ty).ground, ox, oy, CellAt(ox, oy).ground);
  const FieldUnit* origin_unit = FindUnitAt(ox, oy);
  const FieldUnit* target_unit = FindUnitAt(tx, ty);
  // A cell without a unit counts as holding one 3 levels high. Paths run between half heights, so
  // an empty cell at ground 2 starts at 3.5.
  const std::int64_t uo = origin_unit != nullptr ? origin_unit->height : 3;
  const std::int64_t ut = target_unit != nullptr ? target_unit->height : 3;

  // The member is reused by every trace, so the points of the last one must go first.
  trajectory_.Clear();
  trajectory_.AddPoint(Fixed32(__int128{ox} * kOne + kOne / 2),
                       Fixed32(__int128{oy} * kOne + kOne / 2),
                       Fixed32(__int128{origin_ground} * kOne + uo * kOne / 2));
  if (arc_height >= 1) {
    // The middle point is lifted by arc_height / 256 levels per cell of distance: 128 over 6 cells
    // adds 3 levels. Below 1 there is no middle point.
    const double rise = std::trunc(arc_height * distance / 256 * static_cast<double>(kOne));
    trajectory_.AddPoint(
        Fixed32((__int128{ox} + tx + 1) * kOne / 2), Fixed32((__int128{oy} + ty + 1) * kOne / 2),
        Fixed32((__int128{origin_ground} + target_ground) * kOne / 2 +
                static_cast<__int128>(std::clamp(rise, -0x1p62, 0x1p62)) + (uo + ut) * kOne / 4));
  }
  trajectory_.AddPoint(Fixed32(__int128{tx} * kOne + kOne / 2),
                       Fixed32(__int128{ty} * kOne + kOne / 2),
                       Fixed32(__int128{target_ground} * kOne + ut * kOne / 2));
  // The flight is sampled 8 times a cell of its length. A drop of more than kSampledDrop cells
  // is sampled as one of kSampledDrop, so that a map of towering heights cannot stall an area
  // query; on any map a game draws the drop is far smaller.
  const double dx = static_cast<double>(std::int64_t{tx} - ox);
  const double dy = static_cast<double>(std::int64_t{ty} - oy);
  const double timed =
      std::min(distance, std::sqrt(dx * dx + dy * dy + kSampledDrop * kSampledDrop));
  const auto duration = static_cast<std::uint32_t>(std::min(timed * 8, 4294967295.0));
  trajectory_.SetDuration(duration);

  for (std::uint32_t t = 0;; ++t) {
    SplinePoint p;
    if (trajectory_.Evaluate(t, &p)) {
      const std::int32_t cx = p.x >> 16;
      const std::int32_t cy = p.y >> 16;
      const std::int32_t cz = p.z >> 16;
      const std::int32_t fx = p.x & 0xFFFF;
      const std::int32_t fy = p.y & 0xFFFF;
      if (!Inside(cx, cy)) {
        reached = 0;
        return field_codes::kOk;
      }
      const FieldCell& cell = CellAt(cx, cy);
      // A wall cell blocks at any height. Elsewhere the height is floored to a whole level, so 3.9
      // counts as 3 and is stopped by a top of 4.
      if ((cell.flags & kCellWall) != 0 || cz < cell.Top()) {
        reached = 0;
        return field_codes::kOk;
      }
      const std::array<std::int32_t, 4>& corners = CornerHeights(cx, cy);
      for (std::size_t k = 0; k < 4; ++k) {
        const CornerSquare& square = kCornerSquares[k];
        if (cz < corners[k] && fx >= square.x0 && fx < square.x1 && fy >= square.y0 &&
            fy < square.y1) {
          reached = 0;
          return field_codes::kOk;
        }
      }
      // The origin's own cell is skipped, or the unit standing there could stop its own shot.
      if (!ignore_units && !(cx == ox && cy == oy)) {
        const FieldUnit* unit = FindUnitAt(cx, cy);
        // The shift by 12 turns the 16-bit fraction into one of 16 sub-cells a side: 0x8000
        // becomes 8.
        if (unit != nullptr && cz < std::int64_t{cell.ground} + unit->height &&
            SubCellDistance(static_cast<std::size_t>(fy >> 12),
                            static_cast<std::size_t>(fx >> 12)) <= unit->radius) {
          // The first unit struck settles the trace: in the target cell it is a hit, before it an
          // obstacle. The kCellNoAim test below is then not reached.
          reached = cx == tx && cy == ty ? 1 : 0;
          return field_codes::kOk;
        }
      }
    }
    // Testing after the body samples the end point too, and still stops at the largest 32-bit
    // duration, where t <= duration would hold forever.
    if (t == duration) break;
  }
  reached = (CellAt(tx, ty).flags & kCellNoAim) != 0 ? 0 : 1;
  return field_codes::kOk;
}

}  // namespace kve
