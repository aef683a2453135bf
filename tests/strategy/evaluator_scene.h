// A battle map with units of two sides for the evaluator service tests, registered as a field
// manager: hills and walls drawn from a seed, a unit record per unit (melee and ranged, two
// skills each, one with splash).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/field_manager.h"

namespace kve::testing {

inline std::vector<UnitRecord> FillEvaluatorScene(DCTELgclFldMngr& manager, std::int32_t side,
                                                  std::uint32_t units, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
  std::vector<FieldCell> cells(static_cast<std::size_t>(side * side));
  for (FieldCell& cell : cells) {
    cell.ground = below(3);
    if (below(12) == 0) cell.flags = kCellWall;
  }
  manager.SetGrid(side, side, cells);
  std::vector<UnitRecord> records;
  for (std::uint32_t i = 0; i < units; ++i) {
    std::uint32_t id = 0;
    manager.CreateUnit(id);
    std::int32_t x = 0;
    std::int32_t y = 0;
    do {
      x = below(static_cast<std::uint32_t>(side));
      y = below(static_cast<std::uint32_t>(side));
    } while (manager.FindUnitAt(x, y) != nullptr ||
             cells[static_cast<std::size_t>(y * side + x)].flags != 0);
    manager.SetUnitPosition(id, x, y);
    manager.SetUnitFacing(id, 2 + static_cast<std::uint32_t>(below(4)));
    UnitRecord r{};
    r[0] = static_cast<std::int32_t>(id);
    r[1] = i % 2 == 0 ? 1 : 2;
    r[2] = below(3);
    r[3] = -1;
    r[7] = r[8] = 20 + below(40);
    r[11] = 1;
    r[75] = below(20);
    r[108] = 10 + below(20);
    r[141] = 1 + below(2);
    r[142] = 2 + below(4);
    r[143] = below(5);
    r[144] = below(5);
    r[148] = below(10);
    r[149] = i % 3 == 0 ? 3 : 1;
    r[153] = 5 + below(10);
    r[160] = 1 + below(3);
    r[161] = below(100);
    r[163] = -1 - below(2);
    for (std::size_t s = 0; s < 2; ++s) {
      const std::size_t at = 173 + 22 * (s + 3);
      r[at] = 1;
      r[at + 1] = s == 0 ? 0 : 3;  // damage with splash 1, or an effect on an ally
      r[at + 2] = 8;
      r[at + 3] = 2;
      r[at + 4] = 3 + below(5);
      r[at + 8] = 2;
      r[at + 10] = 2;
      r[at + 13] = s == 0 ? 1 : 0;
      r[at + 14] = below(10);
      r[at + 17] = 1;
      r[at + 20] = 2;
    }
    records.push_back(r);
  }
  return records;
}

}  // namespace kve::testing
