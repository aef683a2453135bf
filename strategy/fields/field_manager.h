// DCTELgclFldMngr: a strategy battle map. It holds the grid of cells, the units standing on it
// (each with its move field and threat tables), and the cost tables; it builds a unit's move field
// and answers the questions about it. The geometry (neighbours, directions, distances, area
// queries, trajectories) is the concrete manager's.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "strategy/fields/field_records.h"
#include "strategy/fields/logical_field.h"

namespace kve {

struct FieldUnit {
  std::uint32_t id = 0;
  std::int32_t x = -1;
  std::int32_t y = -1;
  std::uint32_t facing = 0;
  std::int32_t height = 3;    // height levels
  std::int32_t radius = 128;  // 1/512 cell
  MoveFlags flags;
  std::uint32_t cost_table = 0;
  std::int32_t zone_height_limit = 1;
  std::unique_ptr<DCTELogicalField> move_field;
  std::vector<ThreatTable> threat_tables;  // in creation order

  bool HasPosition() const { return x != -1 && y != -1; }
};

struct CostTable {
  std::uint32_t id = 0;
  std::vector<std::uint32_t> values;
};

// What an area query asks.
struct AreaQuery {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t range = 0;
  std::int32_t height_factor = 0;
  std::int32_t arc_height = 0;
  bool only_units = false;
  bool ignore_units = false;
  bool exclude_origin = true;
};

// The cells an area query found, with their distances in 1/65536 cell.
struct AreaCells {
  std::vector<CellPosition> cells;
  std::vector<std::int32_t> distances;
};

// A move-range search of a unit.
struct MoveRangeRequest {
  std::int32_t max_climb = 0;
  std::int32_t move = 0;
  std::int32_t target_x = -1;
  std::int32_t target_y = -1;
  bool mark_units = true;
};

// A threat-table build of a unit.
struct ThreatRequest {
  std::int32_t max_climb = 0;
  std::int32_t move = 0;
  std::span<const AttackPattern> patterns;
  bool mark_units = true;
  bool double_move = false;
};

class DCTELgclFldMngr {
 public:
  static constexpr std::uint32_t kFirstCostTableId = 0x10000000;
  static constexpr std::uint32_t kFirstUnitId = 0x20000000;

  explicit DCTELgclFldMngr(std::int32_t height_units) : height_units_(height_units) {}
  virtual ~DCTELgclFldMngr() = default;
  DCTELgclFldMngr(const DCTELgclFldMngr&) = delete;
  DCTELgclFldMngr& operator=(const DCTELgclFldMngr&) = delete;

  virtual std::uint32_t QueryArea(AreaCells& out, const AreaQuery& query) = 0;
  // Whether QueryArea(query) lists the cell: the same test for that one cell.
  virtual bool IsInArea(const AreaQuery& query, std::int32_t x, std::int32_t y) = 0;
  virtual std::uint32_t GetDirectionCount() const = 0;
  virtual std::uint32_t DirectionBetween(std::int32_t ax, std::int32_t ay, std::int32_t bx,
                                         std::int32_t by) const = 0;
  virtual std::uint32_t GetDirectionOrder(std::uint32_t (&directions)[4], std::uint32_t facing,
                                          bool relative) const = 0;
  virtual std::uint32_t GetNeighbourOfUnit(CellPosition& out, std::uint32_t unit,
                                           std::uint32_t direction, bool relative) const = 0;
  virtual bool IsValidDirection(std::uint32_t code) const { return code == 0; }
  virtual void ProjectZone(std::span<FieldCell> cells, const FieldUnit& unit) const = 0;
  virtual std::unique_ptr<DCTELgclFldMngr> NewInstance() const = 0;
  virtual std::unique_ptr<DCTELogicalField> CreateField() const = 0;
  virtual double CellDistance(std::int32_t ax, std::int32_t ay, std::int32_t a_ground,
                              std::int32_t bx, std::int32_t by, std::int32_t b_ground) const = 0;
  virtual std::uint32_t BuildCornerHeights() = 0;
  virtual void FreeCornerHeights() = 0;
  virtual std::uint32_t TraceTrajectory(std::uint32_t& reached, std::int32_t tx, std::int32_t ty,
                                        std::int32_t ox, std::int32_t oy, std::int32_t arc_height,
                                        bool ignore_units) = 0;
  virtual std::uint32_t AngleToFacing(std::uint32_t& angle, std::int32_t ax, std::int32_t ay,
                                      std::int32_t bx, std::int32_t by,
                                      std::uint32_t facing) const = 0;

  std::uint32_t SetGrid(std::int32_t width, std::int32_t height, std::span<const FieldCell> cells);
  std::uint32_t GetGridSize(std::int32_t& width, std::int32_t& height) const;
  // values holds width x height entries.
  std::uint32_t AddCostTable(std::uint32_t& id, std::span<const std::uint32_t> values);
  std::uint32_t CreateUnit(std::uint32_t& id);
  std::uint32_t DeleteUnit(std::uint32_t unit);
  std::uint32_t SetUnitPosition(std::uint32_t unit, std::int32_t x, std::int32_t y);
  std::uint32_t GetUnitPosition(CellPosition& out, std::uint32_t unit) const;
  std::uint32_t GetUnitFacing(std::uint32_t& out, std::uint32_t unit) const;
  std::uint32_t SetUnitFacing(std::uint32_t unit, std::uint32_t facing);
  std::uint32_t SetUnitBody(std::uint32_t unit, std::int32_t height, std::int32_t radius);
  std::uint32_t SetUnitMoveFlags(std::uint32_t unit, MoveFlags flags);
  std::uint32_t SetUnitCostTable(std::uint32_t unit, std::uint32_t table);
  std::uint32_t ComputeMoveRange(std::uint32_t unit, const MoveRangeRequest& request);
  std::uint32_t DeleteMoveField(std::uint32_t unit);
  // out holds width x height records.
  std::uint32_t GetMoveRecords(std::span<MoveRecord> out, std::uint32_t unit) const;
  std::uint32_t GetMoveCost(std::int32_t& cost, std::uint32_t unit, std::int32_t x,
                            std::int32_t y) const;
  std::uint32_t GetArrivalDirection(std::uint32_t& direction, std::uint32_t unit, std::int32_t x,
                                    std::int32_t y) const;
  std::uint32_t ListReachable(std::vector<CellPosition>& cells, std::uint32_t unit,
                              bool sorted) const;
  std::uint32_t GetRoute(std::vector<std::uint32_t>* directions, std::int32_t& steps,
                         std::uint32_t unit, std::int32_t x, std::int32_t y) const;
  std::uint32_t GetRouteCells(std::vector<CellPosition>* cells, std::int32_t& steps,
                              std::uint32_t unit, std::int32_t x, std::int32_t y) const;
  std::uint32_t GetNeighbourSteps(std::int32_t (&steps)[5], CellPosition (&cells)[4],
                                  std::uint32_t unit, std::int32_t x, std::int32_t y) const;
  std::uint32_t AngleFromUnit(std::uint32_t& angle, std::int32_t x, std::int32_t y,
                              std::uint32_t unit) const;
  // A copy for the evaluator (null without a grid): grid, cost tables and units with their threat
  // tables (unless told to leave them out), in the same order; move fields are not copied.
  std::unique_ptr<DCTELgclFldMngr> CloneFieldManager(bool threat_tables = true) const;

  std::uint32_t BuildThreatTables(std::uint32_t unit, const ThreatRequest& request);
  // out gets width x height x 7 words.
  std::uint32_t GetThreatTable(std::vector<std::uint32_t>& out, std::uint32_t unit,
                               const AttackPattern& pattern, bool second) const;
  std::uint32_t ClearThreatTables(std::uint32_t unit);
  // The first unit in list order that stands on the cell, or null.
  const FieldUnit* FindUnitAt(std::int32_t x, std::int32_t y) const;

  std::int32_t height_units() const { return height_units_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::span<const FieldCell> cells() const { return cells_; }
  // The lowest and highest ground of the grid's cells.
  std::int32_t lowest_ground() const { return lowest_ground_; }
  std::int32_t highest_ground() const { return highest_ground_; }
  bool HasGrid() const { return !cells_.empty(); }

 protected:
  bool Inside(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  const FieldCell& CellAt(std::int32_t x, std::int32_t y) const {
    return cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(x)];
  }
  FieldUnit* FindUnit(std::uint32_t unit);
  const FieldUnit* FindUnit(std::uint32_t unit) const;

 private:
  // The grid as the unit's move field sees it.
  std::vector<FieldCell> BuildFieldCells(const FieldUnit& unit, bool mark_units) const;
  // The unit's move field, or null; code tells why not.
  const DCTELogicalField* MoveFieldOf(std::uint32_t unit, std::uint32_t& code) const;
  void BuildThreatTable(const FieldUnit& unit, const AttackPattern& pattern,
                        const ThreatRequest& request, ThreatTable& table);

  std::int32_t height_units_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<FieldCell> cells_;
  std::int32_t lowest_ground_ = 0;
  std::int32_t highest_ground_ = 0;
  std::uint32_t next_cost_table_id_ = kFirstCostTableId;
  std::list<CostTable> cost_tables_;  // the newest first
  std::uint32_t next_unit_id_ = kFirstUnitId;
  std::list<FieldUnit> units_;  // the newest first
};

}  // namespace kve
