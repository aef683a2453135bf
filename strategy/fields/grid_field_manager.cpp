/*
 * Answers geometric questions about a square map: directions, angles and distances between cells,
 * the order of the sides around a facing, and the zone a unit casts around itself. Right is 0
 * degrees and up is 90, while y grows downward, so y differences are taken the other way round.
 * Direction and angle tell where the first cell lies as seen from the second. ProjectZone sets the
 * zone bits that the move search tests to decide where a move must stop.
 */
#include "strategy/fields/grid_field_manager.h"

#include <cmath>
#include <cstdlib>

#include "foundation/numeric/vector_math.h"
#include "strategy/fields/field_angles.h"
#include "strategy/fields/grid_field.h"

namespace kve {
namespace {

// For i from 0 to 15 the result is symmetric and never 0: the two middle sixteenths, 7 and 8, both
// give 1, and the outer ones, 0 and 15, give 8.
std::int32_t SixteenthsFromMiddle(std::int32_t i) { return i < 8 ? 8 - i : i - 7; }

bool IsSideDirection(std::uint32_t direction) {
  return direction >= kDirectionUp && direction <= kDirectionRight;
}

// The angle of a facing, or -1 for a code that is not one.
std::int64_t FacingAngle(std::uint32_t facing) {
  switch (facing) {
    case kDirectionUp:
      return kDegrees90;
    case kDirectionDown:
      return kDegrees270;
    case kDirectionLeft:
      return kDegrees180;
    case kDirectionRight:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

DCTELgclGrdFldMngr::DCTELgclGrdFldMngr(std::int32_t height_units) : DCTELgclFldMngr(height_units) {
  for (std::int32_t row = 0; row < 16; ++row) {
    for (std::int32_t column = 0; column < 16; ++column) {
      const std::int32_t dx = SixteenthsFromMiddle(column);
      const std::int32_t dy = SixteenthsFromMiddle(row);
      // The root is cut to whole sixteenths before the shift turns each into 32/512 of a cell. A
      // corner has dx = dy = 8 and a root of about 11.3, so it stores 11 * 32 = 352.
      sub_cell_distances_[row][column] =
          static_cast<std::int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) << 5;
    }
  }
}

std::uint32_t DCTELgclGrdFldMngr::DirectionBetween(std::int32_t ax, std::int32_t ay,
                                                   std::int32_t bx, std::int32_t by) const {
  // The shift drops the fraction of a degree, and each sector includes its lower bound: 45 is up,
  // 135 is left. For a = (3, 1) and b = (3, 4) the vector is (0, 3), which is 90 degrees, so the
  // result is up, the side of b on which a lies.
  const std::uint32_t degrees = CellVectorAngle(std::int64_t{ax} - bx, std::int64_t{by} - ay) >> 16;
  if (degrees >= 45 && degrees < 135) return kDirectionUp;
  if (degrees >= 135 && degrees < 225) return kDirectionLeft;
  if (degrees >= 225 && degrees < 315) return kDirectionDown;
  return kDirectionRight;
}

std::uint32_t DCTELgclGrdFldMngr::GetDirectionOrder(std::uint32_t (&directions)[4],
                                                    std::uint32_t facing, bool relative) const {
  // Back, left, right, front.
  static constexpr std::uint32_t kOrders[4][4] = {
      {3, 4, 5, 2}, {2, 5, 4, 3}, {5, 3, 2, 4}, {4, 2, 3, 5}};
  // Relative codes are the side codes moved down to start at 0. A relative facing of 2 becomes 4,
  // picks the row {5, 3, 2, 4} and is handed back as {3, 1, 0, 2}.
  const std::uint32_t absolute = relative ? facing + kDirectionUp : facing;
  if (!IsSideDirection(absolute)) return field_codes::kBadOrigin;
  for (std::size_t i = 0; i < 4; ++i) {
    directions[i] = kOrders[absolute - kDirectionUp][i] - (relative ? kDirectionUp : 0);
  }
  return field_codes::kOk;
}

std::uint32_t DCTELgclGrdFldMngr::GetNeighbourOfUnit(CellPosition& out, std::uint32_t unit,
                                                     std::uint32_t direction, bool relative) const {
  const FieldUnit* u = FindUnit(unit);
  if (u == nullptr) return field_codes::kUnknownUnit;
  const std::uint32_t absolute = relative ? direction + kDirectionUp : direction;
  if (!IsSideDirection(absolute)) return field_codes::kInvalidDirection;
  // An empty field is enough here, since only its step rule is used and that reads no cells. For a
  // unit at the edge the resulting cell can lie outside the grid, so a caller must test it before
  // using it as an index.
  DCTELgclGrdFld field;
  CellPosition cell{u->x, u->y};
  field.StepCoordinates(cell.x, cell.y, absolute);
  out = cell;
  return field_codes::kOk;
}

bool DCTELgclGrdFldMngr::IsValidDirection(std::uint32_t code) const {
  return IsSideDirection(code) || DCTELgclFldMngr::IsValidDirection(code);
}

void DCTELgclGrdFldMngr::ProjectZone(std::span<FieldCell> cells, const FieldUnit& unit) const {
  if (!Inside(unit.x, unit.y) || unit.zone_height_limit < 0) return;
  const std::uint32_t sides = unit.flags.zone & 0xFF;
  auto at = [this, cells](std::int32_t x, std::int32_t y) -> FieldCell& {
    return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
                 static_cast<std::size_t>(x)];
  };
  // Bits are OR-ed in, so the zones of several units add up on one cell. The unit's own cell is
  // marked whatever its ground, a neighbour only when the ground differs by no more than the
  // limit.
  at(unit.x, unit.y).zone |= sides;
  const std::int64_t ground = at(unit.x, unit.y).ground;
  const CellPosition neighbours[] = {
      {unit.x, unit.y - 1}, {unit.x, unit.y + 1}, {unit.x - 1, unit.y}, {unit.x + 1, unit.y}};
  for (const CellPosition n : neighbours) {
    if (!Inside(n.x, n.y)) continue;
    if (std::llabs(at(n.x, n.y).ground - ground) <= unit.zone_height_limit)
      at(n.x, n.y).zone |= sides;
  }
}

std::unique_ptr<DCTELgclFldMngr> DCTELgclGrdFldMngr::NewInstance() const {
  // The new manager gets the same height scale but none of this one's cells or units.
  return std::make_unique<DCTELgclGrdFldMngr>(height_units());
}

std::unique_ptr<DCTELogicalField> DCTELgclGrdFldMngr::CreateField() const {
  return std::make_unique<DCTELgclGrdFld>();
}

double DCTELgclGrdFldMngr::CellDistance(std::int32_t ax, std::int32_t ay, std::int32_t a_ground,
                                        std::int32_t bx, std::int32_t by,
                                        std::int32_t b_ground) const {
  // Height units of 0 would divide by zero: one level then makes one cell, as for 1.
  const double units = height_units() == 0 ? 1.0 : static_cast<double>(height_units());
  const double dx = static_cast<double>(std::int64_t{ax} - bx);
  const double dy = static_cast<double>(std::int64_t{ay} - by);
  // With 2 height units per cell, a ground difference of 24 counts as 12 cells; together with dx =
  // 3 and dy = 4 the distance is 13.
  const double dz = static_cast<double>(std::int64_t{a_ground} - b_ground) / units;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::uint32_t DCTELgclGrdFldMngr::AngleToFacing(std::uint32_t& angle, std::int32_t ax,
                                                std::int32_t ay, std::int32_t bx, std::int32_t by,
                                                std::uint32_t facing) const {
  // Facing 0 is accepted and gives angle 0 for every pair of cells; other codes that are not a
  // side fail and leave angle as it was.
  if (facing == 0) {
    angle = 0;
    return field_codes::kOk;
  }
  const std::int64_t facing_angle = FacingAngle(facing);
  if (facing_angle < 0) return field_codes::kInvalidDirection;
  const std::int64_t toward = CellVectorAngle(std::int64_t{ax} - bx, std::int64_t{by} - ay);
  const std::int64_t difference = std::llabs(toward - facing_angle);
  // A gap above 180 degrees is measured the other way round the circle: 350 against a facing of
  // right, at 0, gives 10.
  angle =
      static_cast<std::uint32_t>(difference <= kDegrees180 ? difference : kDegrees360 - difference);
  return field_codes::kOk;
}

}  // namespace kve
