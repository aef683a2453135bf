#include "strategy/instructions/evaluation_instructions.h"

#include <array>

#include "foundation/threads/main_thread.h"
#include "instructions/display/display_arguments.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/field_services.h"

namespace kve {
namespace {

// A script pointer's area for the services; a short one ends the script.
class ScriptOutArea final : public ScriptArea {
 public:
  ScriptOutArea(const OutArea& area, CThread& thread) : area_(area), thread_(thread) {}
  bool IsNull() const override { return area_.IsNull(); }
  std::span<std::uint8_t> Take(std::uint64_t bytes) override {
    return area_.Reserve(bytes, thread_);
  }

 private:
  const OutArea& area_;
  CThread& thread_;
};

template <typename... Kinds>
auto PopFieldArguments(CThread& t) {
  RequireMainThreadServices();
  return PopArguments<Kinds...>(t);
}

std::uint32_t Push(CThread& t, std::uint32_t number) {
  t.Push(number);
  return kHandlerNext;
}

std::uint32_t CreateFieldManagerRow(CThread& t) {
  const auto [id, kind, units] = PopFieldArguments<OutArea, Word, Int>(t);
  ScriptOutArea id_area(id, t);
  std::span<std::uint8_t> out;
  if (kind == 0) out = id_area.Take(4);
  std::uint32_t new_id = 0;
  const std::uint32_t created = CreateFieldManager(new_id, kind, units);
  if (created == 1) PutWords(out, {&new_id, 1});
  return Push(t, created);
}

std::uint32_t DeleteFieldManagerRow(CThread& t) {
  const auto [manager] = PopFieldArguments<Word>(t);
  return Push(t, DeleteFieldManager(manager));
}

std::uint32_t SetGridRow(CThread& t) {
  const auto [manager, width, height, cells] = PopFieldArguments<Word, Int, Int, OutArea>(t);
  ScriptOutArea cells_area(cells, t);
  return Push(t, field_services::SetGrid(manager, width, height, cells_area));
}

std::uint32_t AddCostTableRow(CThread& t) {
  const auto [id, manager, values] = PopFieldArguments<OutArea, Word, OutArea>(t);
  ScriptOutArea id_area(id, t);
  ScriptOutArea values_area(values, t);
  return Push(t, field_services::AddCostTable(id_area, manager, values_area));
}

std::uint32_t CreateUnitRow(CThread& t) {
  const auto [id, manager] = PopFieldArguments<OutArea, Word>(t);
  ScriptOutArea id_area(id, t);
  return Push(t, field_services::CreateUnit(id_area, manager));
}

std::uint32_t DeleteUnitRow(CThread& t) {
  const auto [manager, unit] = PopFieldArguments<Word, Word>(t);
  return Push(t, field_services::DeleteUnit(manager, unit));
}

std::uint32_t DeleteMoveFieldRow(CThread& t) {
  const auto [manager, unit] = PopFieldArguments<Word, Word>(t);
  return Push(t, field_services::DeleteMoveField(manager, unit));
}

std::uint32_t SetUnitPositionRow(CThread& t) {
  const auto [manager, unit, x, y] = PopFieldArguments<Word, Word, Int, Int>(t);
  return Push(t, field_services::SetUnitPosition(manager, unit, x, y));
}

std::uint32_t SetUnitBodyRow(CThread& t) {
  const auto [manager, unit, height, radius] = PopFieldArguments<Word, Word, Int, Int>(t);
  return Push(t, field_services::SetUnitBody(manager, unit, height, radius));
}

std::uint32_t SetUnitMoveFlagsRow(CThread& t) {
  const auto [manager, unit, flags] = PopFieldArguments<Word, Word, OutArea>(t);
  ScriptOutArea flags_area(flags, t);
  return Push(t, field_services::SetUnitMoveFlags(manager, unit, flags_area));
}

std::uint32_t SetUnitCostTableRow(CThread& t) {
  const auto [manager, unit, table] = PopFieldArguments<Word, Word, Word>(t);
  return Push(t, field_services::SetUnitCostTable(manager, unit, table));
}

std::uint32_t SetUnitFacingRow(CThread& t) {
  const auto [manager, unit, facing] = PopFieldArguments<Word, Word, Word>(t);
  return Push(t, field_services::SetUnitFacing(manager, unit, facing));
}

std::uint32_t ComputeMoveRangeRow(CThread& t) {
  const auto [manager, unit, max_climb, move, target_x, target_y] =
      PopFieldArguments<Word, Word, Int, Int, Int, Int>(t);
  return Push(t,
              field_services::ComputeMoveRange(manager, unit, max_climb, move, target_x, target_y));
}

std::uint32_t GetRouteRow(CThread& t) {
  const auto [directions, steps, manager, unit, x, y] =
      PopFieldArguments<OutArea, OutArea, Word, Word, Int, Int>(t);
  ScriptOutArea directions_area(directions, t);
  ScriptOutArea steps_area(steps, t);
  return Push(t, field_services::GetRoute(directions_area, steps_area, manager, unit, x, y));
}

std::uint32_t GetMoveRecordsRow(CThread& t) {
  const auto [records, manager, unit] = PopFieldArguments<OutArea, Word, Word>(t);
  ScriptOutArea records_area(records, t);
  return Push(t, field_services::GetMoveRecords(records_area, manager, unit));
}

std::uint32_t ListReachableRow(CThread& t) {
  const auto [cells, count, manager, unit] = PopFieldArguments<OutArea, OutArea, Word, Word>(t);
  ScriptOutArea cells_area(cells, t);
  ScriptOutArea count_area(count, t);
  return Push(t, field_services::ListReachable(cells_area, count_area, manager, unit));
}

std::uint32_t QueryAreaRow(CThread& t) {
  const auto [cells, distances, count, manager, x, y, range, factor, arc, only_units,
              ignore_units] =
      PopFieldArguments<OutArea, OutArea, OutArea, Word, Int, Int, Int, Int, Int, Word, Word>(t);
  ScriptOutArea cells_area(cells, t);
  ScriptOutArea distances_area(distances, t);
  ScriptOutArea count_area(count, t);
  const field_services::AreaQueryArguments query{x,   y,          range,       factor,
                                                 arc, only_units, ignore_units};
  return Push(t, field_services::QueryArea(cells_area, distances_area, count_area, manager, query));
}

std::uint32_t AngleFromUnitRow(CThread& t) {
  const auto [angle, x, y, manager, unit] = PopFieldArguments<OutArea, Int, Int, Word, Word>(t);
  ScriptOutArea angle_area(angle, t);
  return Push(t, field_services::AngleFromUnit(angle_area, x, y, manager, unit));
}

std::uint32_t DirectionBetweenRow(CThread& t) {
  const auto [direction, manager, ax, ay, bx, by] =
      PopFieldArguments<OutArea, Word, Int, Int, Int, Int>(t);
  ScriptOutArea direction_area(direction, t);
  return Push(t, field_services::DirectionBetween(direction_area, manager, ax, ay, bx, by));
}

constexpr std::array<EvaluationInstruction, 19> kRows = {{
    {0x00, "CREATE_FIELD_MANAGER", CreateFieldManagerRow},
    {0x01, "DELETE_FIELD_MANAGER", DeleteFieldManagerRow},
    {0x04, "SET_FIELD_GRID", SetGridRow},
    {0x05, "ADD_FIELD_COST_TABLE", AddCostTableRow},
    {0x10, "CREATE_FIELD_UNIT", CreateUnitRow},
    {0x11, "DELETE_FIELD_UNIT", DeleteUnitRow},
    {0x12, "DELETE_MOVE_FIELD", DeleteMoveFieldRow},
    {0x14, "SET_FIELD_UNIT_POSITION", SetUnitPositionRow},
    {0x15, "SET_FIELD_UNIT_BODY", SetUnitBodyRow},
    {0x16, "SET_FIELD_UNIT_MOVE_FLAGS", SetUnitMoveFlagsRow},
    {0x17, "SET_FIELD_UNIT_COST_TABLE", SetUnitCostTableRow},
    {0x18, "SET_FIELD_UNIT_FACING", SetUnitFacingRow},
    {0x20, "COMPUTE_MOVE_RANGE", ComputeMoveRangeRow},
    {0x21, "GET_MOVE_ROUTE", GetRouteRow},
    {0x22, "GET_MOVE_RECORDS", GetMoveRecordsRow},
    {0x23, "LIST_REACHABLE_CELLS", ListReachableRow},
    {0x28, "QUERY_FIELD_AREA", QueryAreaRow},
    {0x2C, "ANGLE_FROM_FIELD_UNIT", AngleFromUnitRow},
    {0x2D, "FIELD_DIRECTION_BETWEEN", DirectionBetweenRow},
}};

}  // namespace

std::span<const EvaluationInstruction> EvaluationInstructions() { return kRows; }

void RegisterEvaluationInstructions() {
  InstructionTable& table = *GroupInstructionTable(0xD0);
  for (const EvaluationInstruction& row : kRows) table[row.sub] = row.handler;
}

}  // namespace kve
