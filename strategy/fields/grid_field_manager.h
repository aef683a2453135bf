// DCTELgclGrdFldMngr: the square-grid battle map. It gives the map its geometry: the four side
// directions, distances in cells with heights scaled by the height units per cell, angles, which
// cells an attack can reach from a cell (area queries with a height-dependent reach), and whether
// a shot on an arc between two cells gets through terrain, wall corners and units (trajectories,
// traced on the manager's own spline so that copies never share one).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/control/spline.h"
#include "strategy/fields/field_manager.h"

namespace kve {

class DCTELgclGrdFldMngr final : public DCTELgclFldMngr {
 public:
  // A corner square of a cell, in 1/65536 cell: {x0, y0, x1, y1}.
  struct CornerSquare {
    std::int32_t x0, y0, x1, y1;
  };
  static constexpr std::array<CornerSquare, 4> kCornerSquares = {
      {{0, 0, 0x2000, 0x2000},
       {0xE000, 0, 0x10000, 0x2000},
       {0, 0xE000, 0x2000, 0x10000},
       {0xE000, 0xE000, 0x10000, 0x10000}}};

  explicit DCTELgclGrdFldMngr(std::int32_t height_units);

  std::uint32_t QueryArea(AreaCells& out, const AreaQuery& query) override;
  bool IsInArea(const AreaQuery& query, std::int32_t x, std::int32_t y) override;
  std::uint32_t GetDirectionCount() const override { return 4; }
  std::uint32_t DirectionBetween(std::int32_t ax, std::int32_t ay, std::int32_t bx,
                                 std::int32_t by) const override;
  std::uint32_t GetDirectionOrder(std::uint32_t (&directions)[4], std::uint32_t facing,
                                  bool relative) const override;
  std::uint32_t GetNeighbourOfUnit(CellPosition& out, std::uint32_t unit, std::uint32_t direction,
                                   bool relative) const override;
  bool IsValidDirection(std::uint32_t code) const override;
  void ProjectZone(std::span<FieldCell> cells, const FieldUnit& unit) const override;
  std::unique_ptr<DCTELgclFldMngr> NewInstance() const override;
  std::unique_ptr<DCTELogicalField> CreateField() const override;
  double CellDistance(std::int32_t ax, std::int32_t ay, std::int32_t a_ground, std::int32_t bx,
                      std::int32_t by, std::int32_t b_ground) const override;
  std::uint32_t BuildCornerHeights() override;
  void FreeCornerHeights() override { corner_heights_.clear(); }
  std::uint32_t TraceTrajectory(std::uint32_t& reached, std::int32_t tx, std::int32_t ty,
                                std::int32_t ox, std::int32_t oy, std::int32_t arc_height,
                                bool ignore_units) override;
  std::uint32_t AngleToFacing(std::uint32_t& angle, std::int32_t ax, std::int32_t ay,
                              std::int32_t bx, std::int32_t by,
                              std::uint32_t facing) const override;

  // The distance of a sixteenth of a cell from the cell's middle, in 1/512 cell.
  std::int32_t SubCellDistance(std::size_t row, std::size_t column) const {
    return sub_cell_distances_[row][column];
  }
  // The heights of the four corner squares of a cell (all 0 where no corner is raised).
  const std::array<std::int32_t, 4>& CornerHeights(std::int32_t x, std::int32_t y) const {
    return corner_heights_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
                           static_cast<std::size_t>(x)];
  }

 private:
  // How far the query reaches from an origin on ground g0 to a cell on the ground given, in
  // 1/65536 cell: each level the cell lies below the origin adds range x factor / 256 cells, each
  // level above takes as much away; a quarter cell of tolerance.
  static __int128 Reach(const AreaQuery& query, std::int64_t g0, std::int64_t ground);
  // Whether the query from an origin on ground g0 takes the cell (x, y) inside the grid; d gets
  // its distance in 1/65536 cell.
  bool Reaches(const AreaQuery& query, std::int64_t g0, std::int32_t x, std::int32_t y,
               std::int64_t& d);

  std::array<std::array<std::int32_t, 16>, 16> sub_cell_distances_{};
  std::vector<std::array<std::int32_t, 4>> corner_heights_;
  CSpline trajectory_;
};

}  // namespace kve
