/*
 * Keeps the grid, cost tables and units of a battle map and answers movement questions from the
 * move field stored with each unit. SetGrid comes first, since tables and units are refused
 * without a grid and dropped when it is replaced. ComputeMoveRange merges terrain, the unit's cost
 * table and the other units into a working copy of the cells, lets a concrete field search it and
 * stores that field; the route and cost reads then go through MoveFieldOf. The setters leave a
 * stored field as it is, so a change of position, flags or costs shows only after another
 * ComputeMoveRange.
 */
#include "strategy/fields/field_manager.h"

#include <algorithm>

namespace kve {
namespace {

// A record read of a move field as the manager reports it.
std::uint32_t ManagerReadCode(std::uint32_t field_code) {
  // Field reads use the manager's code numbers with other meanings. Passed on as they are, a field
  // without records would tell the caller that the unit is unknown.
  switch (field_code) {
    case field_codes::kOk:
    case field_codes::kRouteBroken:
      return field_code;
    case field_codes::kUnknownUnit:  // no records
      return field_codes::kNoMoveField;
    case field_codes::kUnknownCostTable:  // outside the grid
    case field_codes::kOutsideGrid:       // never reached
      return field_codes::kNotReached;
    default:
      return field_codes::kFailed;
  }
}

// Saturates instead of wrapping: 2147483647 plus 1 stays 2147483647. The caller must add in 64
// bits, or the overflow happens before the clamp.
std::int32_t HeldSum(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The units live in a list, so the pointer survives adding or deleting other units; it dies with
// its own unit or at the next SetGrid.
FieldUnit* DCTELgclFldMngr::FindUnit(std::uint32_t unit) {
  for (FieldUnit& u : units_) {
    if (u.id == unit) return &u;
  }
  return nullptr;
}

// The other overload changes nothing, so casting const away merely shares its loop; the result is
// const again.
const FieldUnit* DCTELgclFldMngr::FindUnit(std::uint32_t unit) const {
  return const_cast<DCTELgclFldMngr*>(this)->FindUnit(unit);
}

// Where several units share a cell, the newest wins, because CreateUnit adds at the front. Units
// without a position hold (-1, -1), so asking for that cell can return one of them.
const FieldUnit* DCTELgclFldMngr::FindUnitAt(std::int32_t x, std::int32_t y) const {
  for (const FieldUnit& u : units_) {
    if (u.x == x && u.y == y) return &u;
  }
  return nullptr;
}

// The checks and the copy come before the first change, so a refused grid leaves the old map
// whole. An accepted one removes all units and cost tables, but the id counters run on, so an old
// id doesn't come to mean a new unit.
std::uint32_t DCTELgclFldMngr::SetGrid(std::int32_t width, std::int32_t height,
                                       std::span<const FieldCell> cells) {
  if (width < 1 || height < 1) return field_codes::kEmptySize;
  // Both factors are positive 32-bit values, so the 64-bit product can't wrap. Surplus cells are
  // ignored.
  const std::uint64_t count =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (cells.size() < count) return field_codes::kFailed;
  // Copied before anything is cleared, so the span may even view this manager's own cells.
  std::vector<FieldCell> copy(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count));
  units_.clear();
  cost_tables_.clear();
  FreeCornerHeights();
  width_ = width;
  height_ = height;
  cells_ = std::move(copy);
  // With both sides at least 1 there is at least one cell, so both iterators can be dereferenced.
  const auto [lowest, highest] = std::minmax_element(
      cells_.begin(), cells_.end(),
      [](const FieldCell& a, const FieldCell& b) { return a.ground < b.ground; });
  lowest_ground_ = lowest->ground;
  highest_ground_ = highest->ground;
  // Runs last, when the size, cells and ground range it may read belong to the new grid.
  BuildCornerHeights();
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::GetGridSize(std::int32_t& width, std::int32_t& height) const {
  if (!HasGrid()) return field_codes::kNoGrid;
  width = width_;
  height = height_;
  return field_codes::kOk;
}

// Needs one value per cell, in the grid's row order; extra values are dropped. Ids start at
// 0x10000000, so the 0 a new unit carries matches no table.
std::uint32_t DCTELgclFldMngr::AddCostTable(std::uint32_t& id,
                                            std::span<const std::uint32_t> values) {
  if (!HasGrid()) return field_codes::kNoGrid;
  if (values.size() < cells_.size()) return field_codes::kFailed;
  CostTable table;
  table.id = next_cost_table_id_++;
  table.values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cells_.size()));
  id = table.id;
  cost_tables_.push_front(std::move(table));
  return field_codes::kOk;
}

// The new unit has no position yet and is skipped when units are marked on the grid, until
// SetUnitPosition places it.
std::uint32_t DCTELgclFldMngr::CreateUnit(std::uint32_t& id) {
  if (!HasGrid()) return field_codes::kNoGrid;
  FieldUnit unit;
  unit.id = next_unit_id_++;
  id = unit.id;
  units_.push_front(std::move(unit));
  return field_codes::kOk;
}

// Erasing the unit also destroys the move field and threat tables it owns.
std::uint32_t DCTELgclFldMngr::DeleteUnit(std::uint32_t unit) {
  const auto it = std::find_if(units_.begin(), units_.end(),
                               [unit](const FieldUnit& u) { return u.id == unit; });
  if (it == units_.end()) return field_codes::kUnknownUnit;
  units_.erase(it);
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::SetUnitPosition(std::uint32_t unit, std::int32_t x, std::int32_t y) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  if (!Inside(x, y)) return field_codes::kOutsideGrid;
  u->x = x;
  u->y = y;
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::GetUnitPosition(CellPosition& out, std::uint32_t unit) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  out = {u->x, u->y};
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::GetUnitFacing(std::uint32_t& out, std::uint32_t unit) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  out = u->facing;
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::SetUnitFacing(std::uint32_t unit, std::uint32_t facing) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  // The concrete manager decides which codes are valid; the base version accepts just 0.
  if (!IsValidDirection(facing)) return field_codes::kInvalidDirection;
  u->facing = facing;
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::SetUnitBody(std::uint32_t unit, std::int32_t height,
                                           std::int32_t radius) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  // Both values are checked before either is written, so a refused call changes neither. Zero is
  // allowed.
  if (height < 0) return field_codes::kNegativeHeight;
  if (radius < 0) return field_codes::kNegativeRadius;
  u->height = height;
  u->radius = radius;
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::SetUnitMoveFlags(std::uint32_t unit, MoveFlags flags) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  u->flags = flags;
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::SetUnitCostTable(std::uint32_t unit, std::uint32_t table) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  // Only tables of this map are accepted, so BuildFieldCells finds the one a unit names. That also
  // rules out 0 as a way back to no table.
  const bool known = std::any_of(cost_tables_.begin(), cost_tables_.end(),
                                 [table](const CostTable& t) { return t.id == table; });
  if (!known) return field_codes::kUnknownCostTable;
  u->cost_table = table;
  return field_codes::kOk;
}

// Works on a copy, so costs, occupancy and zones for one unit's search don't leak into the map or
// another unit's search.
std::vector<FieldCell> DCTELgclFldMngr::BuildFieldCells(const FieldUnit& unit,
                                                        bool mark_units) const {
  std::vector<FieldCell> cells = cells_;
  for (const CostTable& table : cost_tables_) {
    if (table.id != unit.cost_table) continue;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Table words are read as signed, so a table can also lower a cost: 0xFFFFFFFF counts as -1
      // and turns an extra cost of 3 into 2.
      cells[i].extra_cost =
          HeldSum(std::int64_t{cells[i].extra_cost} + static_cast<std::int32_t>(table.values[i]));
    }
    break;
  }
  if (mark_units) {
    // The moving unit is in this list too, so its own cell is marked; the flag bars entering a
    // cell but not starting on it.
    for (const FieldUnit& other : units_) {
      if (!other.HasPosition()) continue;
      if (Inside(other.x, other.y)) {
        cells[static_cast<std::size_t>(other.y) * static_cast<std::size_t>(width_) +
              static_cast<std::size_t>(other.x)]
            .flags |= kCellHoldsUnit;
      }
      ProjectZone(cells, other);
    }
  }
  return cells;
}

std::uint32_t DCTELgclFldMngr::ComputeMoveRange(std::uint32_t unit,
                                                const MoveRangeRequest& request) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  // The old field goes first, so after a failure reads report kNoMoveField rather than answers
  // from an earlier search.
  u->move_field.reset();
  if (!HasGrid()) return field_codes::kFailed;
  std::unique_ptr<DCTELogicalField> field = CreateField();
  const std::vector<FieldCell> cells = BuildFieldCells(*u, request.mark_units);
  if (field->SetFieldCells(width_, height_, cells) != field_codes::kOk) return field_codes::kFailed;
  MoveSearch search;
  search.flags = u->flags;
  search.max_climb = request.max_climb;
  search.move = request.move;
  search.target_x = request.target_x;
  search.target_y = request.target_y;
  // The search outcome isn't passed on: kOk from this method means that a field is stored, not
  // that any particular cell can be reached.
  field->ComputeMoveField(u->x, u->y, search);
  u->move_field = std::move(field);
  return field_codes::kOk;
}

std::uint32_t DCTELgclFldMngr::DeleteMoveField(std::uint32_t unit) {
  FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  u->move_field.reset();
  return field_codes::kOk;
}

// The unit keeps ownership. The pointer is good until the field is recomputed or deleted, or the
// unit is removed.
const DCTELogicalField* DCTELgclFldMngr::MoveFieldOf(std::uint32_t unit,
                                                     std::uint32_t& code) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) {
    code = field_codes::kUnknownUnit;
    return nullptr;
  }
  if (u->move_field == nullptr) {
    code = field_codes::kNoMoveField;
    return nullptr;
  }
  code = field_codes::kOk;
  return u->move_field.get();
}

std::uint32_t DCTELgclFldMngr::GetMoveRecords(std::span<MoveRecord> out, std::uint32_t unit) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  return ManagerReadCode(field->CopyMoveRecords(out));
}

std::uint32_t DCTELgclFldMngr::GetMoveCost(std::int32_t& cost, std::uint32_t unit, std::int32_t x,
                                           std::int32_t y) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  return ManagerReadCode(field->GetRecordCost(cost, x, y));
}

std::uint32_t DCTELgclFldMngr::GetArrivalDirection(std::uint32_t& direction, std::uint32_t unit,
                                                   std::int32_t x, std::int32_t y) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  return ManagerReadCode(field->GetArrivalDirection(direction, x, y));
}

std::uint32_t DCTELgclFldMngr::ListReachable(std::vector<CellPosition>& cells, std::uint32_t unit,
                                             bool sorted) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  // The field's code goes back unmapped here, unlike in the record reads around it.
  return field->ListReachable(cells, sorted);
}

std::uint32_t DCTELgclFldMngr::GetRoute(std::vector<std::uint32_t>* directions, std::int32_t& steps,
                                        std::uint32_t unit, std::int32_t x, std::int32_t y) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  return ManagerReadCode(field->GetRoute(directions, steps, x, y));
}

std::uint32_t DCTELgclFldMngr::GetRouteCells(std::vector<CellPosition>* cells, std::int32_t& steps,
                                             std::uint32_t unit, std::int32_t x,
                                             std::int32_t y) const {
  std::vector<std::uint32_t> directions;
  const std::uint32_t code = GetRoute(&directions, steps, unit, x, y);
  // Null cells asks for the step count alone. A route of no steps also leaves cells untouched, so
  // callers should look at steps before using them.
  if (code != field_codes::kOk || cells == nullptr || steps < 1) return code;
  const FieldUnit* u = FindUnit(unit);
  // The route is laid out from the unit's present position, while the directions come from the
  // stored field; the two agree only if the unit hasn't moved since ComputeMoveRange.
  return u->move_field->DirectionsToCells(*cells, directions, u->x, u->y);
}

std::uint32_t DCTELgclFldMngr::GetNeighbourSteps(std::int32_t (&steps)[5], CellPosition (&cells)[4],
                                                 std::uint32_t unit, std::int32_t x,
                                                 std::int32_t y) const {
  std::uint32_t code = 0;
  const DCTELogicalField* field = MoveFieldOf(unit, code);
  if (field == nullptr) return code;
  code = field->GetNeighbourSteps(steps, cells, x, y, 1);
  // Everything but a broken route collapses into kFailed, so callers can't tell an unreached cell
  // from one outside the grid.
  return code == field_codes::kOk || code == field_codes::kRouteBroken ? code
                                                                       : field_codes::kFailed;
}

std::uint32_t DCTELgclFldMngr::AngleFromUnit(std::uint32_t& angle, std::int32_t x, std::int32_t y,
                                             std::uint32_t unit) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  return AngleToFacing(angle, x, y, u->x, u->y, u->facing);
}

std::unique_ptr<DCTELgclFldMngr> DCTELgclFldMngr::CloneFieldManager(bool threat_tables) const {
  if (!HasGrid()) return nullptr;
  std::unique_ptr<DCTELgclFldMngr> clone = NewInstance();
  // Must precede the copying below, because SetGrid clears units and cost tables. It also builds
  // the clone's own corner heights.
  clone->SetGrid(width_, height_, cells_);
  std::uint32_t largest_table = kFirstCostTableId - 1;
  for (const CostTable& table : cost_tables_) {
    // Appending keeps the newest-first order; AddCostTable would reverse it and give out new ids.
    clone->cost_tables_.push_back(table);
    largest_table = std::max(largest_table, table.id);
  }
  // Counts on from the largest copied id, not from the source's counter. With units 0x20000000 and
  // 0x20000002 the next is 0x20000003, even if the source had already used and deleted that one.
  // Without any table or unit, the first id results.
  clone->next_cost_table_id_ = largest_table + 1;
  std::uint32_t largest_unit = kFirstUnitId - 1;
  for (const FieldUnit& unit : units_) {
    // A unit owns its move field through a unique_ptr and can't be copied whole, so a member added
    // to FieldUnit must be added here too or the clone gets its default. The missing move field
    // means that the clone needs its own ComputeMoveRange before any route or cost read.
    FieldUnit& copy = clone->units_.emplace_back();
    copy.id = unit.id;
    copy.x = unit.x;
    copy.y = unit.y;
    copy.facing = unit.facing;
    copy.height = unit.height;
    copy.radius = unit.radius;
    copy.flags = unit.flags;
    copy.cost_table = unit.cost_table;
    copy.zone_height_limit = unit.zone_height_limit;
    // Each table takes seven words per cell, which makes this the bulky part of a unit.
    if (threat_tables) copy.threat_tables = unit.threat_tables;
    largest_unit = std::max(largest_unit, unit.id);
  }
  clone->next_unit_id_ = largest_unit + 1;
  return clone;
}

}  // namespace kve
