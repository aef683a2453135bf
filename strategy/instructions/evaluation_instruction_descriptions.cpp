// The descriptions of the evaluation group's rows; the names are the group's own.
#include "strategy/instructions/evaluation_instruction_descriptions.h"

namespace kve {
namespace {

// Used by the rows whose handlers push a field_services number unchanged. Creating and deleting a
// manager and DirectionBetween spell out their own results instead.
constexpr const char* kTranslated = "translated result";

// A row holds the group, the sub-number, a null in place of the name, the arguments, the pushed
// result and a summary. The sub-numbers must match those in kRows in evaluation_instructions.cpp,
// and the arguments follow the order in which the handlers there unpack them, out pointers
// included. A change to a handler's argument list therefore needs the same change here. The rows
// run from 0x00 to 0x2D, the field part of the group.
constexpr InstructionDescription kDescriptions[] = {
    {0xD0, 0x00, nullptr, "id (out ptr), kind, height units per cell", "1 created, 0 not",
     "create a field manager (CreateFieldManager; kind 0 only)"},
    {0xD0, 0x01, nullptr, "M", "1 deleted, 0 unknown", "delete a field manager"},
    {0xD0, 0x04, nullptr, "M, width, height, cells (ptr)", kTranslated,
     "set the grid (SetGrid; 16-byte cells)"},
    {0xD0, 0x05, nullptr, "id (out ptr), M, values (ptr)", kTranslated,
     "add a cost table (AddCostTable; one word per cell)"},
    {0xD0, 0x10, nullptr, "id (out ptr), M", kTranslated, "create a unit (CreateUnit)"},
    {0xD0, 0x11, nullptr, "M, unit", kTranslated, "delete a unit (DeleteUnit)"},
    {0xD0, 0x12, nullptr, "M, unit", kTranslated, "delete a unit's move field (DeleteMoveField)"},
    {0xD0, 0x14, nullptr, "M, unit, x, y", kTranslated, "set unit position (SetUnitPosition)"},
    {0xD0, 0x15, nullptr, "M, unit, height, radius", kTranslated, "set unit body (SetUnitBody)"},
    {0xD0, 0x16, nullptr, "M, unit, move flags and zone bits (ptr)", kTranslated,
     "set unit move flags (SetUnitMoveFlags)"},
    {0xD0, 0x17, nullptr, "M, unit, cost-table id", kTranslated,
     "set unit cost table (SetUnitCostTable)"},
    {0xD0, 0x18, nullptr, "M, unit, facing", kTranslated, "set unit facing (SetUnitFacing)"},
    {0xD0, 0x20, nullptr, "M, unit, max climb, move, target x, target y", kTranslated,
     "compute the move range with the units marked (ComputeMoveRange)"},
    {0xD0, 0x21, nullptr, "directions (out ptr, may be null), steps (out ptr), M, unit, x, y",
     kTranslated, "the route to a cell (GetRoute)"},
    {0xD0, 0x22, nullptr, "records (out ptr), M, unit", kTranslated,
     "the move records, 24 bytes per cell (GetMoveRecords)"},
    {0xD0, 0x23, nullptr, "cells (out ptr), count (out ptr), M, unit", kTranslated,
     "the cells a move can end on, in row order (ListReachable)"},
    {0xD0, 0x28, nullptr,
     "cells (out ptr), distances (out ptr, may be null), count (out ptr), M, x, y, range, height "
     "factor, arc height, only units, ignore units",
     kTranslated, "the cells an attack reaches, the origin left out (QueryArea)"},
    {0xD0, 0x2C, nullptr, "angle (out ptr), x, y, M, unit", kTranslated,
     "angle of a cell against the unit's facing (AngleFromUnit)"},
    {0xD0, 0x2D, nullptr, "direction (out ptr), M, ax, ay, bx, by", "0, or 1 for an unknown M",
     "the direction in which a lies seen from b (DirectionBetween)"},
};

}  // namespace

// The view refers to a constexpr array with static storage, so it stays valid for the whole run
// and needs no freeing. Its length comes from the array, so an added row needs no count changed.
std::span<const InstructionDescription> EvaluationInstructionDescriptions() {
  return kDescriptions;
}

}  // namespace kve
