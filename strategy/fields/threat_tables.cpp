// Threat tables: for each cell of the map, from how many of a unit's positions and from which
// directions the unit can hit the cell with an attack pattern.
#include <algorithm>
#include <optional>

#include "strategy/fields/field_manager.h"

namespace kve {
namespace {

void CountHit(std::vector<std::uint32_t>& table, std::size_t cell, std::uint32_t direction) {
  std::uint32_t* entry = &table[cell * kThreatWords];
  entry[0] = 1;
  // Word 0 tells that the cell is hit at all, and words 1 to 4 count the hits from up, down, left
  // and right: up is 2 and lands in word 1. Any other code sets word 0 alone.
  if (direction >= kDirectionUp && direction <= kDirectionRight) ++entry[direction - 1];
}

}  // namespace

std::uint32_t DCTELgclFldMngr::BuildThreatTables(std::uint32_t unit, const ThreatRequest& request) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  // Doubling is done in 64 bits and clamped below, so a large move cannot overflow.
  const std::int64_t reach = request.double_move ? 2 * std::int64_t{request.move} : request.move;
  MoveRangeRequest range;
  range.max_climb = request.max_climb;
  range.move = static_cast<std::int32_t>(std::clamp<std::int64_t>(reach, INT32_MIN, INT32_MAX));
  range.mark_units = request.mark_units;
  // The range is worked out before the loop, because BuildThreatTable asks ListReachable and
  // GetMoveCost about it for each new pattern.
  ComputeMoveRange(unit, range);
  for (const AttackPattern& pattern : request.patterns) {
    const bool known =
        std::any_of(u->threat_tables.begin(), u->threat_tables.end(),
                    [&pattern](const ThreatTable& table) { return table.pattern == pattern; });
    // A pattern that has a table keeps it, even if this request asks for another move or climb, so
    // ClearThreatTables must be called first to get it rebuilt. This also skips a pattern listed
    // twice in one request.
    if (known) continue;
    ThreatTable table;
    BuildThreatTable(*u, pattern, request, table);
    u->threat_tables.push_back(std::move(table));
  }
  return field_codes::kOk;
}

void DCTELgclFldMngr::BuildThreatTable(const FieldUnit& unit, const AttackPattern& pattern,
                                       const ThreatRequest& request, ThreatTable& table) {
  const std::size_t cell_count = cells_.size();
  table.pattern = pattern;
  table.has_second = request.double_move && pattern.kind == 0;
  std::vector<std::uint32_t> first(cell_count * kThreatWords, 0);
  std::vector<std::uint32_t> second(table.has_second ? first.size() : 0, 0);
  // The splash around a target does not depend on where the unit stands, so it is queried at the
  // first hit on that cell and reused for later positions.
  std::vector<std::optional<AreaCells>> splash_areas(pattern.splash_radius >= 1 ? cell_count : 0);

  // The unit's own cell is put in by hand, because a move field lists only cells with a cost above
  // 0. It remains the sole position if the listing fails.
  std::vector<CellPosition> positions{{unit.x, unit.y}};
  std::vector<CellPosition> reachable;
  if (ListReachable(reachable, unit.id, false) == field_codes::kOk)
    positions.insert(positions.end(), reachable.begin(), reachable.end());
  const std::int64_t move = request.move;
  for (const CellPosition p : positions) {
    std::int32_t cost = 0;
    if (GetMoveCost(cost, unit.id, p.x, p.y) != field_codes::kOk) continue;
    // With a move of 5, a position at cost 4 counts in the first table and one at cost 8 in the
    // second. Cost 11 is skipped, and so is cost 8 when the table has no second part.
    if (cost > move && !(table.has_second && cost <= 2 * move)) continue;
    std::vector<std::uint32_t>& counts = cost > move ? second : first;
    AreaQuery query;
    query.x = p.x;
    query.y = p.y;
    query.range = static_cast<std::int32_t>(pattern.range);
    query.height_factor = static_cast<std::int32_t>(pattern.height_factor);
    query.arc_height = static_cast<std::int32_t>(pattern.arc_height);
    query.ignore_units = !request.mark_units;
    AreaCells targets;
    QueryArea(targets, query);
    for (const CellPosition t : targets.cells) {
      const std::size_t target_cell = static_cast<std::size_t>(t.y) * width_ + t.x;
      const std::uint32_t arriving = DirectionBetween(p.x, p.y, t.x, t.y);
      if (pattern.splash_radius == 0) {
        CountHit(counts, target_cell, arriving);
        continue;
      }
      std::optional<AreaCells>& splash = splash_areas[target_cell];
      if (!splash) {
        AreaQuery around;
        around.x = t.x;
        around.y = t.y;
        around.range = static_cast<std::int32_t>(pattern.splash_radius);
        // The target belongs to its own splash, so the loop below counts it together with the
        // cells around it.
        around.exclude_origin = false;
        splash.emplace();
        QueryArea(*splash, around);
      }
      for (const CellPosition s : splash->cells) {
        // Splash spreads from the target, so on a square grid a cell two to the right of it is hit
        // from the left. The target itself takes the direction of the attack.
        const std::uint32_t direction = s == t ? arriving : DirectionBetween(t.x, t.y, s.x, s.y);
        // A cell is counted once for each target whose splash covers it, so a single position can
        // add several hits to it.
        CountHit(counts, static_cast<std::size_t>(s.y) * width_ + s.x, direction);
      }
    }
  }
  table.first = std::move(first);
  table.second = std::move(second);
}

std::uint32_t DCTELgclFldMngr::GetThreatTable(std::vector<std::uint32_t>& out, std::uint32_t unit,
                                              const AttackPattern& pattern, bool second) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  for (const ThreatTable& table : u->threat_tables) {
    if (table.pattern != pattern) continue;
    // A pattern that is known but has no second part gets its own code, apart from that for a
    // pattern never built; out is left alone in both cases.
    if (second && !table.has_second) return field_codes::kNoSecondTable;
    out = second ? table.second : table.first;
    return field_codes::kOk;
  }
  return field_codes::kNoThreatTable;
}

std::uint32_t DCTELgclFldMngr::ClearThreatTables(std::uint32_t unit) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  u->threat_tables.clear();
  return field_codes::kOk;
}

}  // namespace kve
