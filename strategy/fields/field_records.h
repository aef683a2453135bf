// The records of a strategy battle map: the cells of its grid, the move records a move-range
// search leaves per cell, the units that stand on the map, the cost tables that add move costs,
// and the attack patterns and threat tables the evaluator asks for. Cells and move records have
// the layouts that scripts hand over and receive.
#pragma once

#include <cstdint>
#include <vector>

namespace kve {

// The result codes of the field managers and logical fields.
namespace field_codes {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kEmptySize = 0x80000001;
inline constexpr std::uint32_t kNoGrid = 0x80000002;
inline constexpr std::uint32_t kUnknownUnit = 0x80000003;       // field reads: no records
inline constexpr std::uint32_t kOutsideGrid = 0x80000004;       // field reads: never reached
inline constexpr std::uint32_t kUnknownCostTable = 0x80000005;  // field reads: outside the grid
inline constexpr std::uint32_t kNoMoveField = 0x80000006;
inline constexpr std::uint32_t kNotReached = 0x80000007;
inline constexpr std::uint32_t kBadOrigin = 0x80000008;  // also an invalid facing of an order
inline constexpr std::uint32_t kNegativeHeight = 0x80000009;
inline constexpr std::uint32_t kNegativeRadius = 0x8000000A;
inline constexpr std::uint32_t kInvalidDirection = 0x8000000B;
inline constexpr std::uint32_t kNoThreatTable = 0x8000000D;
inline constexpr std::uint32_t kNoSecondTable = 0x8000000E;
inline constexpr std::uint32_t kRouteBroken = 0xFFFFFFFE;
inline constexpr std::uint32_t kFailed = 0xFFFFFFFF;
}  // namespace field_codes

// Direction codes: 2 up (y - 1), 3 down (y + 1), 4 left (x - 1), 5 right (x + 1); 1 marks the
// start cell of a move field, 0 none.
inline constexpr std::uint32_t kDirectionStart = 1;
inline constexpr std::uint32_t kDirectionUp = 2;
inline constexpr std::uint32_t kDirectionDown = 3;
inline constexpr std::uint32_t kDirectionLeft = 4;
inline constexpr std::uint32_t kDirectionRight = 5;

// Terrain flags (word 2 of a cell).
inline constexpr std::uint32_t kCellHoldsUnit = 1;  // walkers may not enter; a start is allowed
inline constexpr std::uint32_t kCellWall = 2;
inline constexpr std::uint32_t kCellNoAim = 4;  // walkers may not enter; no aim point
inline constexpr std::uint32_t kCellNoWalk = 8;
inline constexpr std::uint32_t kCellNeverEnd = kCellHoldsUnit | kCellNoAim | kCellNoWalk;

// Move flags of a unit.
inline constexpr std::uint32_t kMoveFlying = 1;
inline constexpr std::uint32_t kMoveIgnoresZones = 2;
inline constexpr std::uint32_t kMoveFreeClimbing = 4;

// Held costs never pass this.
inline constexpr std::int64_t kCostLimit = 0x7FFFFFFF;

struct FieldCell {
  std::int32_t ground = 0;      // height levels
  std::int32_t extra_cost = 0;  // added to the base step cost of 1
  std::uint32_t flags = 0;
  std::uint32_t zone = 0;  // bits 28-31 obstacle height, bits 0-7 the sides that control it

  std::int64_t Top() const { return std::int64_t{ground} + (zone >> 28); }
};
static_assert(sizeof(FieldCell) == 16);

struct MoveRecord {
  std::uint32_t reached = 0;
  std::uint32_t back = 0;  // the direction back to the cell it was reached from
  std::int32_t steps = 0;
  std::int32_t cost = 0;
  std::int32_t climb_sum = 0;
  std::int32_t turns = 0;
};
static_assert(sizeof(MoveRecord) == 24);

struct CellPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CellPosition&) const = default;
};

// Five words, compared as a whole.
struct AttackPattern {
  std::uint32_t kind = 0;  // 0 allows the double-move table
  std::uint32_t range = 0;
  std::uint32_t height_factor = 0;
  std::uint32_t arc_height = 0;
  std::uint32_t splash_radius = 0;  // 0: a single target
  bool operator==(const AttackPattern&) const = default;
};
static_assert(sizeof(AttackPattern) == 20);

// Seven words per cell: the hit flag, the attacks arriving from directions 2, 3, 4 and 5, and two
// words that stay 0.
inline constexpr std::size_t kThreatWords = 7;

struct ThreatTable {
  AttackPattern pattern;
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;  // empty unless built with double move for a kind 0 pattern
  bool has_second = false;
};

struct MoveFlags {
  std::uint32_t move = 0;
  std::uint32_t zone = 0;
};

}  // namespace kve
