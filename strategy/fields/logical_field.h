// DCTELogicalField: one unit's move field. It keeps a private copy of the map's cells (with the
// unit's cost table added and the units marked), searches from the unit's cell how the unit can
// reach every cell, and answers the questions scripts ask of the result: costs, directions,
// routes and the cells a move can end on. The geometry of the neighbour steps is the concrete
// field's.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "strategy/fields/field_records.h"

namespace kve {

// A queue entry of the search.
struct MoveNode {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t back = 0;
  std::int64_t height = 0;  // where the unit stands there
  std::int32_t steps = 0;
  std::int32_t cost = 0;
  std::int32_t climb_sum = 0;
  std::int32_t turns = 0;
  std::int64_t remaining = 0;
};

// What a search is asked: the unit's flags, its limits and an optional target.
struct MoveSearch {
  MoveFlags flags;
  std::int32_t max_climb = 0;
  std::int32_t move = 0;  // 0 or less: without limit
  std::int32_t target_x = -1;
  std::int32_t target_y = -1;
};

class DCTELogicalField {
 public:
  DCTELogicalField() = default;
  virtual ~DCTELogicalField() = default;
  DCTELogicalField(const DCTELogicalField&) = delete;
  DCTELogicalField& operator=(const DCTELogicalField&) = delete;

  // The steps counts of the four neighbours a move can go on to (see the concrete field).
  virtual std::uint32_t GetNeighbourSteps(std::int32_t (&steps)[5], CellPosition (&cells)[4],
                                          std::int32_t x, std::int32_t y,
                                          std::int32_t max_climb) const = 0;
  // Queues the neighbours of a cell just reached.
  virtual void ExpandNeighbours(const MoveNode& from) = 0;
  // The cell one move in the direction; false for a code that is not a move.
  virtual bool StepCoordinates(std::int32_t& x, std::int32_t& y, std::uint32_t direction) const = 0;
  virtual std::uint32_t ReverseDirection(std::uint32_t direction, bool relative) const = 0;

  // Takes a copy of the cells; the old cells and records go.
  std::uint32_t SetFieldCells(std::int32_t width, std::int32_t height,
                              std::span<const FieldCell> cells);
  std::uint32_t ComputeMoveField(std::int32_t x, std::int32_t y, const MoveSearch& search);

  // The cells a move can end on (reached at a cost above 0, never-end flags clear), in row order,
  // or by cost (stable among equal costs) when sorted.
  std::uint32_t ListReachable(std::vector<CellPosition>& cells, bool sorted) const;
  std::uint32_t CopyMoveRecords(std::span<MoveRecord> out) const;
  std::uint32_t GetRecordCost(std::int32_t& cost, std::int32_t x, std::int32_t y) const;
  std::uint32_t GetArrivalDirection(std::uint32_t& direction, std::int32_t x, std::int32_t y) const;
  // The moves from the start to the cell, first move first (directions may be null).
  std::uint32_t GetRoute(std::vector<std::uint32_t>* directions, std::int32_t& steps,
                         std::int32_t x, std::int32_t y) const;
  // The cells reached after each of the moves from (x, y).
  std::uint32_t DirectionsToCells(std::vector<CellPosition>& cells,
                                  std::span<const std::uint32_t> directions, std::int32_t x,
                                  std::int32_t y) const;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool HasRecords() const { return !records_.empty(); }
  std::span<const MoveRecord> records() const { return records_; }
  std::span<const FieldCell> cells() const { return cells_; }

 protected:
  bool Inside(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  std::size_t Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  const MoveRecord& RecordAt(std::int32_t x, std::int32_t y) const { return records_[Index(x, y)]; }
  const FieldCell& CellAt(std::int32_t x, std::int32_t y) const { return cells_[Index(x, y)]; }
  // 1 when the node was taken (its cell's record written), 0 when rejected.
  int RelaxMoveNode(const MoveNode& node);
  std::uint32_t EnqueueMoveNode(const MoveNode& node);

 private:
  // The code of a record read: 0, or no records, outside the grid, never reached.
  std::uint32_t CheckRecord(std::int32_t x, std::int32_t y) const;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<FieldCell> cells_;
  std::vector<MoveRecord> records_;
  std::deque<MoveNode> queue_;
  // The search under way.
  MoveSearch search_;
  std::uint32_t stop_mask_ = 0;
};

}  // namespace kve
