// DCTELgclGrdFld: the move field of a square grid. A move goes to one of the four side
// neighbours; the search never steps straight back and counts a turn whenever the direction of
// the move changes.
#pragma once

#include "strategy/fields/logical_field.h"

namespace kve {

class DCTELgclGrdFld : public DCTELogicalField {
 public:
  // For the neighbours up, down, left and right: the steps count when a move from (x, y) could go
  // on there (reached, a cell a move may end on, a ground step of at most max climb), else -1.
  // steps[4] is always -1; cells of neighbours that do not qualify are left as they were.
  std::uint32_t GetNeighbourSteps(std::int32_t (&steps)[5], CellPosition (&cells)[4],
                                  std::int32_t x, std::int32_t y,
                                  std::int32_t max_climb) const override;
  void ExpandNeighbours(const MoveNode& from) override;
  bool StepCoordinates(std::int32_t& x, std::int32_t& y, std::uint32_t direction) const override;
  // 2 and 3 swap, 4 and 5 swap (0 and 1, 2 and 3 when relative); others stay.
  std::uint32_t ReverseDirection(std::uint32_t direction, bool relative) const override;
};

}  // namespace kve
