/*
 * Walks between a cell and its four side neighbours, both while the move field is being searched
 * and when steps are read from it afterwards. RelaxMoveNode in the base class writes a cell's
 * record and then calls ExpandNeighbours, which reads that record and queues the next nodes. The
 * step and reverse functions work on codes and coordinates alone, so they need no cells or
 * records.
 */
#include "strategy/fields/grid_field.h"

#include <cstdlib>

namespace kve {
namespace {

// The four moves in search order: the direction and the back direction it leaves.
struct GridMove {
  std::uint32_t direction;
  std::uint32_t back;
};
constexpr GridMove kMoves[] = {{kDirectionUp, kDirectionDown},
                               {kDirectionDown, kDirectionUp},
                               {kDirectionLeft, kDirectionRight},
                               {kDirectionRight, kDirectionLeft}};

}  // namespace

std::uint32_t DCTELgclGrdFld::GetNeighbourSteps(std::int32_t (&steps)[5], CellPosition (&cells)[4],
                                                std::int32_t x, std::int32_t y,
                                                std::int32_t max_climb) const {
  if (!HasRecords()) return field_codes::kUnknownUnit;
  for (std::int32_t& s : steps) s = -1;
  if (!Inside(x, y)) return field_codes::kOk;
  const std::int64_t ground = CellAt(x, y).ground;
  for (std::size_t k = 0; k < 4; ++k) {
    std::int32_t nx = x;
    std::int32_t ny = y;
    StepCoordinates(nx, ny, kMoves[k].direction);
    if (!Inside(nx, ny)) continue;
    const MoveRecord& r = RecordAt(nx, ny);
    const FieldCell& cell = CellAt(nx, ny);
    if (r.reached == 0 || (cell.flags & kCellNeverEnd) != 0) continue;
    if (std::llabs(cell.ground - ground) > max_climb) continue;
    steps[k] = r.steps;
    cells[k] = {nx, ny};
  }
  return field_codes::kOk;
}

void DCTELgclGrdFld::ExpandNeighbours(const MoveNode& from) {
  const std::uint32_t b = RecordAt(from.x, from.y).back;
  for (const GridMove& move : kMoves) {
    if (b == move.direction) continue;
    // Cost, height and remaining movement stay those of the cell being left; RelaxMoveNode prices
    // the step when the node comes off the queue.
    MoveNode next = from;
    StepCoordinates(next.x, next.y, move.direction);
    next.back = move.back;
    next.steps = from.steps + 1;
    // Going straight on leaves the same back direction: after a move up the back is down, and
    // another move up gives down again, so no turn is counted.
    if (move.back != b) ++next.turns;
    EnqueueMoveNode(next);
  }
}

bool DCTELgclGrdFld::StepCoordinates(std::int32_t& x, std::int32_t& y,
                                     std::uint32_t direction) const {
  switch (direction) {
    case kDirectionUp:
      --y;
      return true;
    case kDirectionDown:
      ++y;
      return true;
    case kDirectionLeft:
      --x;
      return true;
    case kDirectionRight:
      ++x;
      return true;
    default:
      return false;
  }
}

std::uint32_t DCTELgclGrdFld::ReverseDirection(std::uint32_t direction, bool relative) const {
  const std::uint32_t base = relative ? 0 : kDirectionUp;
  if (direction < base || direction > base + 3) return direction;
  // Opposites are neighbours in the numbering, so flipping the lowest bit of the offset swaps
  // them: left 4 has offset 2, which becomes 3, and that is right 5.
  return base + ((direction - base) ^ 1);
}

}  // namespace kve
