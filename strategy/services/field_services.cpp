/*
 * Runs each logical-field operation on a manager found by id and moves its arguments and results
 * between script memory and C++ values. Each service passes a lambda to OnManager, which does the
 * lookup, turns a failed allocation into a code and translates the answer once. Inputs are copied
 * out of their areas before the manager sees them, and script memory is written last. Operations
 * that create something take the output area before they change the manager; queries take theirs
 * once the manager has answered, when the size of the result is known.
 */
#include "strategy/services/field_services.h"

#include <new>
#include <vector>

#include "strategy/fields/field_manager.h"
#include "strategy/services/evaluation_services.h"

namespace kve::field_services {
namespace {

// An unknown manager gets a code of the same kind as the manager's own, so that it leaves through
// the same translation.
constexpr std::uint32_t kUnknownManager = 0x80000000;

// The translated code of op on the manager; a failed allocation is a failure like any other.
template <typename Op>
std::uint32_t OnManager(std::uint32_t manager, Op op) {
  DCTELgclFldMngr* m = FindFieldManager(manager);
  if (m == nullptr) return TranslateEvaluatorResult(kUnknownManager);
  try {
    // op returns the untranslated code; a lambda that translated it itself would have it
    // translated twice. Only bad_alloc is caught here, so anything else thrown inside op passes on
    // to the caller.
    return TranslateEvaluatorResult(op(*m));
  } catch (const std::bad_alloc&) {
    return TranslateEvaluatorResult(field_codes::kFailed);
  }
}

// Takes and writes in one step, which suits a service with a single output word. With several
// outputs, each area has to be taken before the first write.
void PutWord(ScriptArea& area, std::uint32_t value) {
  const std::uint32_t words[] = {value};
  PutWords(area.Take(4), words);
}

// Flattens cells to x, y, x, y: {3, 5} and {4, 5} become 3, 5, 4, 5. A negative coordinate keeps
// its two's complement bits. An empty list gives no words, and PutWords then writes nothing.
std::vector<std::uint32_t> CellWords(const std::vector<CellPosition>& cells) {
  std::vector<std::uint32_t> words;
  words.reserve(cells.size() * 2);
  for (const CellPosition c : cells) {
    words.push_back(static_cast<std::uint32_t>(c.x));
    words.push_back(static_cast<std::uint32_t>(c.y));
  }
  return words;
}

// Both sides are widened before the multiplication: 70000 x 70000 is 4,900,000,000, which 32 bits
// cannot hold.
std::uint64_t GridCells(const DCTELgclFldMngr& m) {
  return static_cast<std::uint64_t>(m.width()) * static_cast<std::uint64_t>(m.height());
}

}  // namespace

std::uint32_t SetGrid(std::uint32_t manager, std::int32_t width, std::int32_t height,
                      ScriptArea& cells) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // Must come before the casts below, which would turn a negative side into a huge unsigned one.
    if (width < 1 || height < 1) return field_codes::kEmptySize;
    // Two positive 32-bit sides give a count below 2^62, which fits. Times 16 bytes it could pass
    // 2^64 and wrap round to a small request (2^60 cells would ask for 0 bytes), so the count is
    // tested before it is multiplied.
    const std::uint64_t count =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // No script area holds 2^59 cells; a larger grid asks for more than any area holds.
    const std::span<std::uint8_t> bytes =
        cells.Take(count >> 59 != 0 ? UINT64_MAX : count * sizeof(FieldCell));
    // Allocated only after Take has accepted the size, so a grid that no script area backs does
    // not lead to a huge allocation. The copy relies on the span being exactly as long as
    // requested.
    std::vector<FieldCell> grid(count);
    std::memcpy(grid.data(), bytes.data(), bytes.size());
    return m.SetGrid(width, height, grid);
  });
}

std::uint32_t AddCostTable(ScriptArea& id, std::uint32_t manager, ScriptArea& values) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // The grid decides how many words a table has (20 x 10 cells need 800 bytes), so without one
    // there is no size to ask for and no area is taken.
    if (!m.HasGrid()) return field_codes::kNoGrid;
    // Taken before the table is added: if the id area were checked afterwards, the script could
    // end with a table in the manager whose id it never received.
    const std::span<std::uint8_t> out = id.Take(4);
    const std::span<std::uint8_t> bytes = values.Take(GridCells(m) * 4);
    std::vector<std::uint32_t> table(GridCells(m));
    std::memcpy(table.data(), bytes.data(), bytes.size());
    std::uint32_t new_id = 0;
    const std::uint32_t code = m.AddCostTable(new_id, table);
    if (code == field_codes::kOk) PutWords(out, {&new_id, 1});
    return code;
  });
}

std::uint32_t CreateUnit(ScriptArea& id, std::uint32_t manager) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // As in AddCostTable, the unit is not created until there is a place for its id.
    const std::span<std::uint8_t> out = id.Take(4);
    std::uint32_t new_id = 0;
    const std::uint32_t code = m.CreateUnit(new_id);
    if (code == field_codes::kOk) PutWords(out, {&new_id, 1});
    return code;
  });
}

std::uint32_t DeleteUnit(std::uint32_t manager, std::uint32_t unit) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) { return m.DeleteUnit(unit); });
}

std::uint32_t DeleteMoveField(std::uint32_t manager, std::uint32_t unit) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) { return m.DeleteMoveField(unit); });
}

std::uint32_t SetUnitPosition(std::uint32_t manager, std::uint32_t unit, std::int32_t x,
                              std::int32_t y) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) { return m.SetUnitPosition(unit, x, y); });
}

std::uint32_t SetUnitBody(std::uint32_t manager, std::uint32_t unit, std::int32_t height,
                          std::int32_t radius) {
  return OnManager(manager,
                   [&](DCTELgclFldMngr& m) { return m.SetUnitBody(unit, height, radius); });
}

std::uint32_t SetUnitMoveFlags(std::uint32_t manager, std::uint32_t unit, ScriptArea& flags) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    const std::span<std::uint8_t> bytes = flags.Take(8);
    MoveFlags values;
    // memcpy reads the words without needing the script's bytes to be aligned: bytes 0-3 are the
    // move flags, bytes 4-7 the zone bits.
    std::memcpy(&values.move, bytes.data(), 4);
    std::memcpy(&values.zone, bytes.data() + 4, 4);
    return m.SetUnitMoveFlags(unit, values);
  });
}

std::uint32_t SetUnitCostTable(std::uint32_t manager, std::uint32_t unit, std::uint32_t table) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) { return m.SetUnitCostTable(unit, table); });
}

std::uint32_t SetUnitFacing(std::uint32_t manager, std::uint32_t unit, std::uint32_t facing) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) { return m.SetUnitFacing(unit, facing); });
}

std::uint32_t ComputeMoveRange(std::uint32_t manager, std::uint32_t unit, std::int32_t max_climb,
                               std::int32_t move, std::int32_t target_x, std::int32_t target_y) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // The script supplies just these values; whatever else the request holds keeps its own
    // default.
    MoveRangeRequest request;
    request.max_climb = max_climb;
    request.move = move;
    request.target_x = target_x;
    request.target_y = target_y;
    return m.ComputeMoveRange(unit, request);
  });
}

std::uint32_t GetRoute(ScriptArea& directions, ScriptArea& steps, std::uint32_t manager,
                       std::uint32_t unit, std::int32_t x, std::int32_t y) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // With a null directions area the manager gets no list to fill but still gives the count, so a
    // script can ask for the length of a route alone.
    std::vector<std::uint32_t> moves;
    std::int32_t count = 0;
    const std::uint32_t code =
        m.GetRoute(directions.IsNull() ? nullptr : &moves, count, unit, x, y);
    if (code != field_codes::kOk) return code;
    // Taken before the directions are written, so a bad area of either kind leaves both untouched.
    // A route of 3 moves asks for 12 bytes of directions and 4 bytes of steps.
    const std::span<std::uint8_t> steps_out = steps.Take(4);
    if (!directions.IsNull()) PutWords(directions.Take(moves.size() * 4), moves);
    const std::uint32_t steps_word = static_cast<std::uint32_t>(count);
    PutWords(steps_out, {&steps_word, 1});
    return code;
  });
}

std::uint32_t GetMoveRecords(ScriptArea& records, std::uint32_t manager, std::uint32_t unit) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // The manager fills a private copy sized by the current grid, and the script's area is touched
    // only after success. A 10 x 8 grid gives 80 records, or 1920 bytes.
    std::vector<MoveRecord> copy(GridCells(m));
    const std::uint32_t code = m.GetMoveRecords(copy, unit);
    if (code != field_codes::kOk) return code;
    const std::span<std::uint8_t> out = records.Take(copy.size() * sizeof(MoveRecord));
    std::memcpy(out.data(), copy.data(), out.size());
    return code;
  });
}

std::uint32_t ListReachable(ScriptArea& cells, ScriptArea& count, std::uint32_t manager,
                            std::uint32_t unit) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    std::vector<CellPosition> found;
    const std::uint32_t code = m.ListReachable(found, unit, false);
    if (code != field_codes::kOk) return code;
    const std::vector<std::uint32_t> words = CellWords(found);
    // The size is known only after the search, so the script must have left enough room for the
    // result. The count is in cells, not words: 5 cells take 40 bytes and report 5.
    const std::span<std::uint8_t> cells_out = cells.Take(words.size() * 4);
    const std::span<std::uint8_t> count_out = count.Take(4);
    PutWords(cells_out, words);
    const std::uint32_t n = static_cast<std::uint32_t>(found.size());
    PutWords(count_out, {&n, 1});
    return code;
  });
}

std::uint32_t QueryArea(ScriptArea& cells, ScriptArea& distances, ScriptArea& count,
                        std::uint32_t manager, const AreaQueryArguments& query) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    AreaQuery request;
    request.x = query.x;
    request.y = query.y;
    request.range = query.range;
    request.height_factor = query.height_factor;
    request.arc_height = query.arc_height;
    // Any non-zero word counts as true.
    request.only_units = query.only_units != 0;
    request.ignore_units = query.ignore_units != 0;
    request.exclude_origin = true;
    AreaCells found;
    const std::uint32_t code = m.QueryArea(found, request);
    if (code != field_codes::kOk) return code;
    const std::vector<std::uint32_t> words = CellWords(found.cells);
    const std::span<std::uint8_t> cells_out = cells.Take(words.size() * 4);
    const std::span<std::uint8_t> count_out = count.Take(4);
    // The conversion may allocate and the Take may not return, so both happen before the first
    // write to any of the areas; a failure at this point leaves no partial answer behind.
    if (!distances.IsNull()) {
      const std::vector<std::uint32_t> distance_words(found.distances.begin(),
                                                      found.distances.end());
      PutWords(distances.Take(distance_words.size() * 4), distance_words);
    }
    PutWords(cells_out, words);
    const std::uint32_t n = static_cast<std::uint32_t>(found.cells.size());
    PutWords(count_out, {&n, 1});
    return code;
  });
}

std::uint32_t AngleFromUnit(ScriptArea& angle, std::int32_t x, std::int32_t y,
                            std::uint32_t manager, std::uint32_t unit) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    std::uint32_t value = 0;
    const std::uint32_t code = m.AngleFromUnit(value, x, y, unit);
    // The area is taken only when there is an angle to store, so after a failed query it is not
    // even checked.
    if (code == field_codes::kOk) PutWord(angle, value);
    return code;
  });
}

std::uint32_t DirectionBetween(ScriptArea& direction, std::uint32_t manager, std::int32_t ax,
                               std::int32_t ay, std::int32_t bx, std::int32_t by) {
  return OnManager(manager, [&](DCTELgclFldMngr& m) {
    // The manager's answer here is the direction itself and not a code, so the lambda supplies kOk
    // for OnManager to translate.
    PutWord(direction, m.DirectionBetween(ax, ay, bx, by));
    return field_codes::kOk;
  });
}

}  // namespace kve::field_services
