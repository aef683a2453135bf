/*
 * Finds how a unit can move over a grid with a first-in, first-out search that may improve a
 * cell's record more than once, then answers questions from those records. SetFieldCells comes
 * first and ComputeMoveField second, because new cells drop the old records and the readers of
 * records fail without them. A queued node carries the state of the cell it left; RelaxMoveNode
 * prices the step, writes the record if the node wins and lets ExpandNeighbours queue what
 * follows. Routes are not stored: each record keeps the direction back, and GetRoute follows these
 * to the start.
 */
#include "strategy/fields/logical_field.h"

#include <algorithm>
#include <cstdlib>

namespace kve {
namespace {

std::int32_t HeldCost(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kCostLimit));
}

// (cost, climb sum, turns) of a and b in order: true when a comes strictly first.
bool Better(std::int64_t cost, std::int64_t climb_sum, std::int32_t turns, const MoveRecord& r) {
  if (cost != r.cost) return cost < r.cost;
  if (climb_sum != r.climb_sum) return climb_sum < r.climb_sum;
  return turns < r.turns;
}

}  // namespace

std::uint32_t DCTELogicalField::SetFieldCells(std::int32_t width, std::int32_t height,
                                              std::span<const FieldCell> cells) {
  if (width < 1 || height < 1) return field_codes::kEmptySize;
  const std::uint64_t count =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Both size checks come before any change, so a refused call keeps the old cells and records. A
  // longer span is accepted and its tail ignored.
  if (cells.size() < count) return field_codes::kFailed;
  records_.clear();
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count));
  width_ = width;
  height_ = height;
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::ComputeMoveField(std::int32_t x, std::int32_t y,
                                                 const MoveSearch& search) {
  if (cells_.empty()) return field_codes::kNoGrid;
  records_.assign(cells_.size(), MoveRecord{});
  search_ = search;
  // A zone stops this unit only through bits the unit does not carry itself: own bits 0x01 give
  // the mask 0xFE. With a mask of 0 no zone stops it.
  stop_mask_ = (search.flags.move & kMoveIgnoresZones) ? 0 : (~search.flags.zone & 0xFF);
  queue_.clear();
  MoveNode start;
  start.x = x;
  start.y = y;
  start.back = kDirectionStart;
  start.remaining = search.move >= 1 ? search.move : kCostLimit;
  if (EnqueueMoveNode(start) == field_codes::kOk) {
    while (!queue_.empty()) {
      const MoveNode node = queue_.front();
      queue_.pop_front();
      const int taken = RelaxMoveNode(node);
      // The first route taken to the target ends the search, so other cells may be left unreached.
      // The default target (-1, -1) matches no node, since queued nodes lie inside the grid.
      if (taken == 1 && node.x == search.target_x && node.y == search.target_y) break;
    }
  }
  queue_.clear();
  return field_codes::kOk;
}

int DCTELogicalField::RelaxMoveNode(const MoveNode& node) {
  const bool start = node.back == kDirectionStart;
  MoveRecord& r = records_[Index(node.x, node.y)];
  const FieldCell& cell = CellAt(node.x, node.y);
  if (r.reached != 0) {
    // The node still holds the cost of the cell it left, so the price of one plain step is added
    // for an early comparison. A node that passed EnqueueMoveNode can lose here, because the
    // record may have improved while it waited.
    const std::int64_t bound = std::int64_t{node.cost} + 1;
    if (bound > r.cost) return 0;
    if (bound == r.cost) {
      if (node.climb_sum > r.climb_sum) return 0;
      if (node.climb_sum == r.climb_sum && node.turns >= r.turns) return 0;
    }
  }
  if (cell.flags & kCellWall) {
    // The blocked cell is marked as reached, but no route is written to its record and nothing is
    // expanded from it.
    r.reached = 1;
    return 0;
  }
  const bool flying = (search_.flags.move & kMoveFlying) != 0;
  if (!flying) {
    // The start may hold a unit, since the moving unit itself stands there.
    if ((cell.flags & (kCellNoAim | kCellNoWalk)) || ((cell.flags & kCellHoldsUnit) && !start)) {
      r.reached = 1;
      return 0;
    }
  }
  const std::int64_t top = cell.Top();
  const std::int64_t previous = start ? top : node.height;
  // A flyer keeps its height over lower cells: at 5 above a top of 3 it stays at 5 with no climb,
  // and a top of 9 after that is a climb of 4. A walker stands on each top, so going down counts
  // as climb too.
  const std::int64_t height = flying && previous >= top ? previous : top;
  const std::int64_t climb = std::llabs(height - previous);
  // The cell stays unmarked, as a later node may still enter it from another side with a smaller
  // climb.
  if (!start && climb > search_.max_climb) return 0;
  std::int64_t step = 0;
  if (!start) {
    step = std::int64_t{cell.extra_cost} + 1;
    if ((search_.flags.move & kMoveFreeClimbing) == 0) {
      // Small climbs cost nothing more. Without extra cost, a walker climbing 3 pays 1 + 2 = 3,
      // and so does a flyer climbing 5.
      if (flying && climb >= 4) step += climb - 3;
      if (!flying && climb >= 2) step += climb - 1;
    }
    // A negative extra cost can make a step free, but it never gives movement back.
    step = std::max<std::int64_t>(step, 0);
  }
  const std::int64_t cost = std::min<std::int64_t>(std::int64_t{node.cost} + step, kCostLimit);
  const std::int64_t climb_sum =
      std::min<std::int64_t>(std::int64_t{node.climb_sum} + climb, kCostLimit);
  if (r.reached != 0 && !Better(cost, climb_sum, node.turns, r)) return 0;
  const std::int64_t remaining = node.remaining - step;
  if (remaining < 0) return 0;
  // The record has to be written before ExpandNeighbours runs, which reads the back direction from
  // it.
  r = {1, node.back, node.steps, HeldCost(cost), HeldCost(climb_sum), node.turns};
  // Used-up movement or a zone in the stop mask lets the unit enter the cell but go no further.
  // The start is exempt, so a unit already standing in such a zone can leave it.
  if (start || (remaining >= 1 && (cell.zone & stop_mask_) == 0)) {
    MoveNode next = node;
    next.height = height;
    next.cost = r.cost;
    next.climb_sum = r.climb_sum;
    next.remaining = remaining;
    ExpandNeighbours(next);
  }
  return 1;
}

std::uint32_t DCTELogicalField::EnqueueMoveNode(const MoveNode& node) {
  if (!Inside(node.x, node.y)) return field_codes::kUnknownCostTable;
  const MoveRecord& r = RecordAt(node.x, node.y);
  if (r.reached != 0) {
    const std::int64_t bound = std::int64_t{node.cost} + 1;
    // At equal cost and climb sum the node is refused without a look at its turns, unlike in
    // RelaxMoveNode.
    if (r.cost < bound || (r.cost == bound && r.climb_sum <= node.climb_sum))
      return field_codes::kNoMoveField;
  }
  queue_.push_back(node);
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::CheckRecord(std::int32_t x, std::int32_t y) const {
  if (records_.empty()) return field_codes::kUnknownUnit;
  // This test must come before RecordAt, which indexes without a check.
  if (!Inside(x, y)) return field_codes::kUnknownCostTable;
  if (RecordAt(x, y).reached == 0) return field_codes::kOutsideGrid;
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::ListReachable(std::vector<CellPosition>& cells, bool sorted) const {
  cells.clear();
  if (records_.empty()) return field_codes::kFailed;
  for (std::int32_t y = 0; y < height_; ++y) {
    for (std::int32_t x = 0; x < width_; ++x) {
      const MoveRecord& r = RecordAt(x, y);
      // The cost test drops the start, whose cost is 0.
      if (r.reached != 0 && r.cost > 0 && (CellAt(x, y).flags & kCellNeverEnd) == 0)
        cells.push_back({x, y});
    }
  }
  if (sorted) {
    std::stable_sort(cells.begin(), cells.end(), [this](CellPosition a, CellPosition b) {
      return RecordAt(a.x, a.y).cost < RecordAt(b.x, b.y).cost;
    });
  }
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::CopyMoveRecords(std::span<MoveRecord> out) const {
  if (records_.empty()) return field_codes::kUnknownUnit;
  // A short span gets the first records in row order; in a longer one the tail stays untouched.
  std::copy_n(records_.begin(), std::min(out.size(), records_.size()), out.begin());
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::GetRecordCost(std::int32_t& cost, std::int32_t x,
                                              std::int32_t y) const {
  const std::uint32_t code = CheckRecord(x, y);
  if (code == field_codes::kOk) cost = RecordAt(x, y).cost;
  return code;
}

std::uint32_t DCTELogicalField::GetArrivalDirection(std::uint32_t& direction, std::int32_t x,
                                                    std::int32_t y) const {
  const std::uint32_t code = CheckRecord(x, y);
  if (code != field_codes::kOk) return code;
  const std::uint32_t back = RecordAt(x, y).back;
  // A record holds the way back, so a cell entered by moving up holds down, and reversing that
  // gives up. The start has no move to reverse.
  direction = back == kDirectionStart ? kDirectionStart : ReverseDirection(back, false);
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::GetRoute(std::vector<std::uint32_t>* directions,
                                         std::int32_t& steps, std::int32_t x,
                                         std::int32_t y) const {
  const std::uint32_t code = CheckRecord(x, y);
  if (code != field_codes::kOk) return code;
  const std::int32_t count = RecordAt(x, y).steps;
  std::vector<std::uint32_t> moves(static_cast<std::size_t>(std::max(count, 0)));
  std::int32_t cx = x;
  std::int32_t cy = y;
  // The walk goes from the goal to the start, so the moves are filled in from the last index down.
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const std::uint32_t back = RecordAt(cx, cy).back;
    if (!StepCoordinates(cx, cy, back) || !Inside(cx, cy) || RecordAt(cx, cy).reached == 0)
      return field_codes::kRouteBroken;
    moves[static_cast<std::size_t>(i)] = ReverseDirection(back, false);
  }
  // A cell on the way may have been given a route with another step count later on, so the walk
  // must prove that it ended at the start. The outputs are written only after that.
  if (RecordAt(cx, cy).back != kDirectionStart) return field_codes::kRouteBroken;
  steps = count;
  if (directions != nullptr) *directions = std::move(moves);
  return field_codes::kOk;
}

std::uint32_t DCTELogicalField::DirectionsToCells(std::vector<CellPosition>& cells,
                                                  std::span<const std::uint32_t> directions,
                                                  std::int32_t x, std::int32_t y) const {
  cells.clear();
  for (const std::uint32_t direction : directions) {
    // An unknown code ends the walk and leaves the cells found so far in the list. The cells are
    // not compared with the grid.
    if (!StepCoordinates(x, y, direction)) return field_codes::kNotReached;
    cells.push_back({x, y});
  }
  return field_codes::kOk;
}

}  // namespace kve
