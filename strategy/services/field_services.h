// The field-manager services that the logical-field instructions call, one per instruction. Each
// looks the manager up (an unknown id answers 1) and answers the translated code of the
// operation. Areas are taken (and so checked) before anything is written; out values are written
// only when the operation succeeds.
#pragma once

#include <cstdint>

#include "strategy/services/script_area.h"

namespace kve::field_services {

// cells: width x height cells of 16 bytes.
std::uint32_t SetGrid(std::uint32_t manager, std::int32_t width, std::int32_t height,
                      ScriptArea& cells);
// values: one word per grid cell.
std::uint32_t AddCostTable(ScriptArea& id, std::uint32_t manager, ScriptArea& values);
std::uint32_t CreateUnit(ScriptArea& id, std::uint32_t manager);
std::uint32_t DeleteUnit(std::uint32_t manager, std::uint32_t unit);
std::uint32_t DeleteMoveField(std::uint32_t manager, std::uint32_t unit);
std::uint32_t SetUnitPosition(std::uint32_t manager, std::uint32_t unit, std::int32_t x,
                              std::int32_t y);
std::uint32_t SetUnitBody(std::uint32_t manager, std::uint32_t unit, std::int32_t height,
                          std::int32_t radius);
// flags: the move flags and the zone bits.
std::uint32_t SetUnitMoveFlags(std::uint32_t manager, std::uint32_t unit, ScriptArea& flags);
std::uint32_t SetUnitCostTable(std::uint32_t manager, std::uint32_t unit, std::uint32_t table);
std::uint32_t SetUnitFacing(std::uint32_t manager, std::uint32_t unit, std::uint32_t facing);
// With the units marked.
std::uint32_t ComputeMoveRange(std::uint32_t manager, std::uint32_t unit, std::int32_t max_climb,
                               std::int32_t move, std::int32_t target_x, std::int32_t target_y);
// directions (may be null): one word per move; steps: one word.
std::uint32_t GetRoute(ScriptArea& directions, ScriptArea& steps, std::uint32_t manager,
                       std::uint32_t unit, std::int32_t x, std::int32_t y);
// records: width x height records of 24 bytes.
std::uint32_t GetMoveRecords(ScriptArea& records, std::uint32_t manager, std::uint32_t unit);
// Unsorted; cells: {x, y} word pairs.
std::uint32_t ListReachable(ScriptArea& cells, ScriptArea& count, std::uint32_t manager,
                            std::uint32_t unit);
// The origin left out; cells: {x, y} word pairs; distances (may be null): one word per cell.
struct AreaQueryArguments {
  std::int32_t x, y, range, height_factor, arc_height;
  std::uint32_t only_units, ignore_units;
};
std::uint32_t QueryArea(ScriptArea& cells, ScriptArea& distances, ScriptArea& count,
                        std::uint32_t manager, const AreaQueryArguments& query);
std::uint32_t AngleFromUnit(ScriptArea& angle, std::int32_t x, std::int32_t y,
                            std::uint32_t manager, std::uint32_t unit);
// 0, or 1 for an unknown manager.
std::uint32_t DirectionBetween(ScriptArea& direction, std::uint32_t manager, std::int32_t ax,
                               std::int32_t ay, std::int32_t bx, std::int32_t by);

}  // namespace kve::field_services
