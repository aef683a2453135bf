/*
 * Connects the script instructions of group $D0 to the field, space, evaluator and world-map
 * services. A handler unpacks its arguments from the script thread, calls a service, writes
 * answers through script pointers and, with one exception, pushes a result number. Field,
 * evaluator and world-map rows unpack through PopFieldArguments, which adds the main-thread check,
 * while rows that work inside a space hold it with a SpaceHold. The families number their results
 * differently, so each has its own push helper. RegisterEvaluationInstructions must run before the
 * group's dispatch table holds these handlers.
 */
#include "strategy/instructions/evaluation_instructions.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/threads/main_thread.h"
#include "instructions/display/display_arguments.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/evaluator_services.h"
#include "strategy/services/field_services.h"
#include "strategy/services/space_services.h"
#include "strategy/services/world_map_services.h"
#include "strategy/space/space_manager.h"

namespace kve {
namespace {

// A script pointer's area for the services; a short one ends the script.
class ScriptOutArea final : public ScriptArea {
 public:
  // Keeps references to both arguments, so the area and the thread must outlive the wrapper. The
  // rows meet this by making it a local next to the unpacked arguments.
  ScriptOutArea(const OutArea& area, CThread& thread) : area_(area), thread_(thread) {}
  bool IsNull() const override { return area_.IsNull(); }
  // The size is checked when the service asks, not when the row starts, because often just the
  // service knows how many bytes it needs.
  std::span<std::uint8_t> Take(std::uint64_t bytes) override {
    return area_.Reserve(bytes, thread_);
  }

 private:
  const OutArea& area_;
  CThread& thread_;
};

// The main-thread requirement comes before the first pop. The values come back in the order of
// Kinds, so a row's structured binding must list its names in that same order.
template <typename... Kinds>
auto PopFieldArguments(CThread& t) {
  RequireMainThreadServices();
  return PopArguments<Kinds...>(t);
}

// Gives back kHandlerNext so that a row can push its result and finish in one return statement.
std::uint32_t Push(CThread& t, std::uint32_t number) {
  t.Push(number);
  return kHandlerNext;
}

// The id's 4 bytes are taken before the manager is created, so a short pointer ends the script
// before a manager exists whose id could not be delivered.
std::uint32_t CreateFieldManagerRow(CThread& t) {
  const auto [id, kind, units] = PopFieldArguments<OutArea, Word, Int>(t);
  ScriptOutArea id_area(id, t);
  std::span<std::uint8_t> out;
  // For another kind the pointer is not touched; the service still gets the call and its answer is
  // pushed.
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

// The cells go on as an unread area, since their size depends on the grid: 10 by 8 cells of 16
// bytes are 1280 bytes.
std::uint32_t SetGridRow(CThread& t) {
  const auto [manager, width, height, cells] = PopFieldArguments<Word, Int, Int, OutArea>(t);
  ScriptOutArea cells_area(cells, t);
  return Push(t, field_services::SetGrid(manager, width, height, cells_area));
}

// The row has no cell count among its arguments, so the size of the values, one word per cell, is
// left to the service, which can find the manager's grid.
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

// The flags stay behind a pointer and are passed on as an area, so the service decides how much of
// it to take.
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

// The directions pointer may be null. The row does not test it; the service can ask through IsNull
// and still fill in the steps.
std::uint32_t GetRouteRow(CThread& t) {
  const auto [directions, steps, manager, unit, x, y] =
      PopFieldArguments<OutArea, OutArea, Word, Word, Int, Int>(t);
  ScriptOutArea directions_area(directions, t);
  ScriptOutArea steps_area(steps, t);
  return Push(t, field_services::GetRoute(directions_area, steps_area, manager, unit, x, y));
}

// The area needed grows with the grid, 24 bytes per cell, so 10 by 8 cells take 1920 bytes. The
// row leaves that sum to the service.
std::uint32_t GetMoveRecordsRow(CThread& t) {
  const auto [records, manager, unit] = PopFieldArguments<OutArea, Word, Word>(t);
  ScriptOutArea records_area(records, t);
  return Push(t, field_services::GetMoveRecords(records_area, manager, unit));
}

// The two pointers are wrapped but not reserved, since the number of cells is not known until the
// service has looked.
std::uint32_t ListReachableRow(CThread& t) {
  const auto [cells, count, manager, unit] = PopFieldArguments<OutArea, OutArea, Word, Word>(t);
  ScriptOutArea cells_area(cells, t);
  ScriptOutArea count_area(count, t);
  return Push(t, field_services::ListReachable(cells_area, count_area, manager, unit));
}

// Three out pointers come first, then the manager and the query. Distances may be null, which is
// left to the service to test.
std::uint32_t QueryAreaRow(CThread& t) {
  const auto [cells, distances, count, manager, x, y, range, factor, arc, only_units,
              ignore_units] =
      PopFieldArguments<OutArea, OutArea, OutArea, Word, Int, Int, Int, Int, Int, Word, Word>(t);
  ScriptOutArea cells_area(cells, t);
  ScriptOutArea distances_area(distances, t);
  ScriptOutArea count_area(count, t);
  // Filled by position, so the order here must follow the members of AreaQueryArguments. Most are
  // plain numbers, and a swapped pair would compile unnoticed.
  const field_services::AreaQueryArguments query{x,   y,          range,       factor,
                                                 arc, only_units, ignore_units};
  return Push(t, field_services::QueryArea(cells_area, distances_area, count_area, manager, query));
}

// Here x and y come before the manager and unit, unlike in the other field rows. The order is part
// of the script's calling form and cannot be tidied alone.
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

// A world-map row's own number for a map code; codes it does not name give -1.
struct MapNumber {
  std::uint32_t code;
  std::uint32_t number;
};
// Keeps the numbers scripts see apart from the values of world_map_codes, so those constants can
// change without changing a script's results.
constexpr MapNumber kMapNumbers[] = {
    {world_map_codes::kOk, 0},
    {world_map_codes::kUnknownMap, 1},
    {world_map_codes::kBadNode, 2},
    {world_map_codes::kBadLink, 3},
    {world_map_codes::kBadMultiplier, 4},
    {world_map_codes::kBadKind, 5},
    {world_map_codes::kNoRoute, 6},
};

// A code gets its number only if the row names it and kMapNumbers has it. For example, kNoRoute
// gives 6 from the route row, but would give 0xFFFFFFFF from a link row, whose list lacks it.
std::uint32_t PushMapCode(CThread& t, std::uint32_t code, std::span<const std::uint32_t> named) {
  for (const std::uint32_t c : named) {
    if (c != code) continue;
    for (const MapNumber& m : kMapNumbers) {
      if (m.code == code) return Push(t, m.number);
    }
  }
  return Push(t, 0xFFFFFFFF);
}

// These lists say which codes a row may report by number. A new code from a service needs an entry
// both in the row's list and in kMapNumbers, or scripts see -1.
constexpr std::uint32_t kMapCodesOfIds[] = {world_map_codes::kOk, world_map_codes::kUnknownMap};
constexpr std::uint32_t kMapCodesOfNodes[] = {world_map_codes::kOk, world_map_codes::kUnknownMap,
                                              world_map_codes::kBadNode};
constexpr std::uint32_t kMapCodesOfLinks[] = {
    world_map_codes::kOk,      world_map_codes::kUnknownMap,    world_map_codes::kBadNode,
    world_map_codes::kBadLink, world_map_codes::kBadMultiplier, world_map_codes::kBadKind};
// Deleting a link takes no cost or overrides, so the multiplier and kind codes of the setting row
// are left out.
constexpr std::uint32_t kMapCodesOfLinkDeletes[] = {
    world_map_codes::kOk, world_map_codes::kUnknownMap, world_map_codes::kBadNode,
    world_map_codes::kBadLink};
constexpr std::uint32_t kMapCodesOfRoutes[] = {world_map_codes::kOk, world_map_codes::kUnknownMap,
                                               world_map_codes::kBadNode,
                                               world_map_codes::kNoRoute};

// The id area is reserved before the map is made, so a short pointer ends the script first. The id
// word is written whatever the code, and holds 0 if the service left new_id alone.
std::uint32_t CreateWorldMapRow(CThread& t) {
  const auto [id, nodes, kinds] = PopFieldArguments<OutArea, Word, Word>(t);
  const std::span<std::uint8_t> out = id.Reserve(4, t);
  std::uint32_t new_id = 0;
  const std::uint32_t code = CreateWorldMap(new_id, nodes, kinds);
  PutWords(out, {&new_id, 1});
  // A bad kind count pushes 5 here where the link row pushes 4.
  if (code == world_map_codes::kBadMultiplier) return Push(t, 5);
  constexpr std::uint32_t kNamed[] = {world_map_codes::kOk, world_map_codes::kBadNode};
  return PushMapCode(t, code, kNamed);
}

std::uint32_t DeleteWorldMapRow(CThread& t) {
  const auto [map] = PopFieldArguments<Word>(t);
  return PushMapCode(t, DeleteWorldMap(map), kMapCodesOfIds);
}

std::uint32_t ClearWorldMapRow(CThread& t) {
  const auto [map] = PopFieldArguments<Word>(t);
  return PushMapCode(t, ClearWorldMap(map), kMapCodesOfIds);
}

// Copies script words into a vector of their own, so the services need not care how the script
// aligned them. The 64-bit count keeps count * 4 from wrapping: 0x40000000 words are 0x100000000
// bytes, not 0.
std::vector<std::uint32_t> ReadWords(const OutArea& area, std::uint64_t count, CThread& t) {
  const std::span<std::uint8_t> bytes = area.Reserve(count * 4, t);
  // Sized after Reserve, so an oversized count meets the area check before memory is allocated for
  // it.
  std::vector<std::uint32_t> words(count);
  // An empty vector or span may have a null data pointer, which memcpy should not be given even
  // for 0 bytes.
  if (count != 0) std::memcpy(words.data(), bytes.data(), count * 4);
  return words;
}

// A null position is allowed and reaches the service as an empty list; otherwise exactly four
// words, 16 bytes, are read.
std::uint32_t SetWorldMapNodeRow(CThread& t) {
  const auto [map, node, position] = PopFieldArguments<Word, Int, OutArea>(t);
  const std::vector<std::uint32_t> values =
      position.IsNull() ? std::vector<std::uint32_t>() : ReadWords(position, 4, t);
  return PushMapCode(t, SetWorldMapNode(map, node, values), kMapCodesOfNodes);
}

std::uint32_t DeleteWorldMapNodeRow(CThread& t) {
  const auto [map, node] = PopFieldArguments<Word, Int>(t);
  return PushMapCode(t, DeleteWorldMapNode(map, node), kMapCodesOfNodes);
}

// The script gives the number of override words itself. With a count of 0 the service gets an
// empty list.
std::uint32_t SetWorldMapLinkRow(CThread& t) {
  const auto [map, from, to, cost, count, overrides] =
      PopFieldArguments<Word, Int, Int, Word, Word, OutArea>(t);
  const std::vector<std::uint32_t> words = ReadWords(overrides, count, t);
  return PushMapCode(t, SetWorldMapLink(map, from, to, cost, words), kMapCodesOfLinks);
}

std::uint32_t DeleteWorldMapLinkRow(CThread& t) {
  const auto [map, from, to] = PopFieldArguments<Word, Int, Int>(t);
  return PushMapCode(t, DeleteWorldMapLink(map, from, to), kMapCodesOfLinkDeletes);
}

// The out pointers are touched only when a route was found; with any other code the script's
// memory keeps its old contents.
std::uint32_t FindWorldMapRouteRow(CThread& t) {
  const auto [count, nodes, map, from, to, kind] =
      PopFieldArguments<OutArea, OutArea, Word, Int, Int, Int>(t);
  std::vector<std::uint32_t> route;
  const std::uint32_t code = FindWorldMapRoute(route, map, from, to, kind);
  if (code == world_map_codes::kOk) {
    const std::span<std::uint8_t> count_out = count.Reserve(4, t);
    // Both areas are reserved before either is written, so a short node list ends the script
    // without leaving a count behind. A route of 3 nodes needs 12 bytes here.
    const std::span<std::uint8_t> nodes_out = nodes.Reserve(route.size() * 4, t);
    const std::uint32_t n = static_cast<std::uint32_t>(route.size());
    PutWords(count_out, {&n, 1});
    PutWords(nodes_out, route);
  }
  return PushMapCode(t, code, kMapCodesOfRoutes);
}

// The space rows take no main-thread check: the space locks let parallel script workers use them.
// A row holds its space while the operation runs and writes its answers, only on success; an
// unknown space pushes 1.
float Fixed(std::uint32_t value) {
  // The word is made signed before the division, so 0xFFFF8000 becomes -0.5 and not nearly 65536.
  // A float holds 24 significant bits, so large values lose their lowest fraction bits.
  return static_cast<float>(static_cast<std::int32_t>(value)) / 65536.0f;
}

// For codes from space operations. The fixed number for an unknown space is pushed directly and
// does not pass through this translation.
std::uint32_t PushCode(CThread& t, std::uint32_t code) {
  return Push(t, TranslateEvaluatorResult(code));
}

// Reserves exactly the bytes of the words given, so the caller's span alone decides how much
// script memory is written.
void WriteWords(CThread& t, const OutArea& area, std::span<const std::uint32_t> words) {
  PutWords(area.Reserve(words.size() * 4ull, t), words);
}

// On success the records' words into the list and their count.
template <typename Record>
std::uint32_t PushList(CThread& t, const OutArea& list, const OutArea& count, std::uint32_t code,
                       const std::vector<Record>& records) {
  // Records are flattened into one run of words, while the count is of records: 3 path points of 4
  // words write 48 bytes and a count of 3. An empty result still writes a count of 0. On failure
  // neither area is touched.
  if (code == space_codes::kOk) {
    std::vector<std::uint32_t> words;
    for (const auto& record : records) {
      // Chosen at compile time because a plain word has no begin or end; an ordinary if would not
      // compile for both kinds of record.
      if constexpr (std::is_same_v<Record, std::uint32_t>) {
        words.push_back(record);
      } else {
        words.insert(words.end(), record.begin(), record.end());
      }
    }
    // Reserving both areas first means that a short one ends the script before the other has been
    // changed.
    const std::span<std::uint8_t> list_out = list.Reserve(words.size() * 4ull, t);
    const std::span<std::uint8_t> count_out = count.Reserve(4, t);
    const std::uint32_t n = static_cast<std::uint32_t>(records.size());
    PutWords(list_out, words);
    PutWords(count_out, {&n, 1});
  }
  return PushCode(t, code);
}

constexpr std::uint32_t kUnknownSpaceNumber = 1;

// No space exists yet, so there is nothing to hold. The id is written whatever the code, and the
// code is pushed untranslated, unlike in the object rows.
std::uint32_t CreateSpaceManagerRow(CThread& t) {
  const auto [id] = PopArguments<OutArea>(t);
  const std::span<std::uint8_t> out = id.Reserve(4, t);
  std::uint32_t new_id = 0;
  const std::uint32_t code = CreateSpaceManager(new_id);
  PutWords(out, {&new_id, 1});
  return Push(t, code);
}

// Takes no SpaceHold: the id goes straight to the service that removes the space, and its number
// is pushed as it is.
std::uint32_t DeleteSpaceManagerRow(CThread& t) {
  const auto [space] = PopArguments<Word>(t);
  return Push(t, DeleteSpaceManager(space));
}

// The first nine values after the index are 16.16 words and become floats; flags stay raw bits and
// the level a signed integer. ObjectSpec is filled by position, so its member order matters here.
std::uint32_t CreateObjectRow(CThread& t) {
  const auto [space, index, x, y, z, dx, dy, dz, radius, speed, sense, flags, level] =
      PopArguments<Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Int>(t);
  const ObjectSpec spec{Fixed(x),      Fixed(y),     Fixed(z),     Fixed(dx), Fixed(dy), Fixed(dz),
                        Fixed(radius), Fixed(speed), Fixed(sense), flags,     level};
  const SpaceHold held(space);
  // The arguments are already popped at this point, so the stack is balanced on this early way out
  // too.
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->CreateObject(index, spec));
}

std::uint32_t DeleteObjectRow(CThread& t) {
  const auto [space, index] = PopArguments<Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->DeleteObject(index));
}

// The value goes through as a raw word, without the 16.16 conversion used for positions, because
// its meaning depends on the attribute.
std::uint32_t SetObjectAttributeRow(CThread& t) {
  const auto [space, index, attribute, value] = PopArguments<Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->SetObjectAttribute(index, attribute, value));
}

// The out pointer is first checked when there is a value to write, so an unknown space or a failed
// read pushes its number even if that pointer is bad.
std::uint32_t GetObjectAttributeRow(CThread& t) {
  const auto [out, space, index, attribute] = PopArguments<OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::uint32_t value = 0;
  const std::uint32_t code = held->GetObjectAttribute(value, index, attribute);
  if (code == space_codes::kOk) WriteWords(t, out, {&value, 1});
  return PushCode(t, code);
}

std::uint32_t SetObjectPositionRow(CThread& t) {
  const auto [space, index, x, y, z] = PopArguments<Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->SetObjectPosition(index, Fixed(x), Fixed(y), Fixed(z)));
}

// GetObjectPosition or GetObjectDirection, written as snapped 16.16.
template <std::uint32_t (DCTELgclSpcMngr::*Get)(Float4&, std::uint32_t) const>
std::uint32_t GetObjectVectorRow(CThread& t) {
  // Get is a template argument, so each use in kRows is a function of its own with the plain
  // handler signature, and both share this body.
  const auto [out, space, index] = PopArguments<OutArea, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  Float4 v{};
  const std::uint32_t code = ((*held).*Get)(v, index);
  if (code == space_codes::kOk) {
    // Three of the four components go to the script, so it needs room for 12 bytes. They are in
    // the same 16.16 form that the setting rows take.
    const std::uint32_t words[] = {SnapFixed(v[0]), SnapFixed(v[1]), SnapFixed(v[2])};
    WriteWords(t, out, words);
  }
  return PushCode(t, code);
}

std::uint32_t SetObjectDirectionRow(CThread& t) {
  const auto [space, index, dx, dy, dz] = PopArguments<Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->SetObjectDirection(index, Fixed(dx), Fixed(dy), Fixed(dz)));
}

// Kind and parent are passed on unchecked by the row; whatever the space makes of them comes back
// in the pushed code.
std::uint32_t AttachObjectRow(CThread& t) {
  const auto [space, index, kind, parent] = PopArguments<Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->AttachObject(index, kind, parent));
}

std::uint32_t GetObjectParentRow(CThread& t) {
  const auto [out, space, index, kind] = PopArguments<OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::uint32_t parent = 0;
  const std::uint32_t code = held->GetObjectParent(parent, index, kind);
  if (code == space_codes::kOk) WriteWords(t, out, {&parent, 1});
  return PushCode(t, code);
}

// The children are gathered in a local vector first, so the number of bytes to reserve is known
// before script memory is touched.
std::uint32_t ListObjectChildrenRow(CThread& t) {
  const auto [list, count, space, index, kind] =
      PopArguments<OutArea, OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<std::uint32_t> found;
  const std::uint32_t code = held->ListObjectChildren(found, index, kind);
  return PushList(t, list, count, code, found);
}

// Has no out pointer: the translated code is itself the answer about the path.
std::uint32_t IsPathClearRow(CThread& t) {
  const auto [space, index, x, y, z, mask, path_flag] =
      PopArguments<Word, Word, Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  return PushCode(t, held->IsPathClear(index, Fixed(x), Fixed(y), Fixed(z), mask, path_flag));
}

// Takes the same point, mask and path flag as IsPathClearRow, but reports the objects found as a
// list with a count.
std::uint32_t SweepToPointRow(CThread& t) {
  const auto [list, count, space, index, x, y, z, mask, path_flag] =
      PopArguments<OutArea, OutArea, Word, Word, Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<std::uint32_t> found;
  const std::uint32_t code =
      held->SweepToPoint(found, index, Fixed(x), Fixed(y), Fixed(z), mask, path_flag);
  return PushList(t, list, count, code, found);
}

// Extent and step are 16.16 lengths; the other members are passed as raw words. A point is 4
// words, so a path of 5 points needs 80 bytes of script memory, and its count is written as 5.
std::uint32_t PlanPathRow(CThread& t) {
  const auto [points, count, space, mover, target, extent, step, mask, path_flag, directions,
              parallel] =
      PopArguments<OutArea, OutArea, Word, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  const PathRequest request{mover, target,    Fixed(extent), Fixed(step),
                            mask,  path_flag, directions,    parallel};
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<std::array<std::uint32_t, 4>> found;
  const std::uint32_t code = held->PlanPath(found, request);
  return PushList(t, points, count, code, found);
}

std::uint32_t ObjectsNearNextPositionRow(CThread& t) {
  const auto [list, count, space, index, mask] =
      PopArguments<OutArea, OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<std::uint32_t> found;
  const std::uint32_t code = held->ObjectsNearNextPosition(found, index, mask);
  return PushList(t, list, count, code, found);
}

// The radius is in 16.16 like the coordinates, so 0x18000 searches within 1.5 units. Self and mask
// go to the space unchanged.
std::uint32_t ObjectsNearPointRow(CThread& t) {
  const auto [list, count, space, x, y, z, radius, self, mask] =
      PopArguments<OutArea, OutArea, Word, Word, Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<std::uint32_t> found;
  const std::uint32_t code =
      held->ObjectsNearPoint(found, Fixed(x), Fixed(y), Fixed(z), Fixed(radius), self, mask);
  return PushList(t, list, count, code, found);
}

// Whole records are written, not object numbers, so the script must provide sizeof(SpaceRecord)
// bytes for each counted entry.
std::uint32_t ListObjectsByDistanceRow(CThread& t) {
  const auto [records, count, space, index, mask] =
      PopArguments<OutArea, OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::vector<SpaceRecord> found;
  const std::uint32_t code = held->ListObjectsByDistance(found, index, mask);
  return PushList(t, records, count, code, found);
}

// The record must stay a reference. Callers fill it in the very call that passes it, and C++ does
// not fix the order of arguments, so a copy could be taken before the operation has written it.
std::uint32_t PushRecord(CThread& t, const OutArea& out, std::uint32_t code,
                         const SpaceRecord& record) {
  if (code == space_codes::kOk) WriteWords(t, out, record);
  return PushCode(t, code);
}

std::uint32_t DirectionBetweenObjectsRow(CThread& t) {
  const auto [out, space, from, to] = PopArguments<OutArea, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  // Zeroed at the start, so an operation that leaves it alone hands on no stray values.
  SpaceRecord record{};
  return PushRecord(t, out, held->DirectionBetweenObjects(record, from, to), record);
}

std::uint32_t DirectionToPointRow(CThread& t) {
  const auto [out, space, index, x, y, z] = PopArguments<OutArea, Word, Word, Word, Word, Word>(t);
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  SpaceRecord record{};
  return PushRecord(t, out, held->DirectionToPoint(record, index, Fixed(x), Fixed(y), Fixed(z)),
                    record);
}

// Writes the two words of the point, 8 bytes, and just on success. Four of the popped arguments
// have no effect.
std::uint32_t FindDensestPointRow(CThread& t) {
  const auto [out, space, ignored1, ignored2, ignored3, cell_size, columns, rows, ignored4,
              sub_grid, reserved, self, mask] =
      PopArguments<OutArea, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word>(
          t);
  // These must still be popped, because the later arguments are found by their position. The casts
  // mark them as deliberately unused for the compiler.
  static_cast<void>(ignored1), static_cast<void>(ignored2), static_cast<void>(ignored3),
      static_cast<void>(ignored4);
  // The cell size is a whole number here, not 16.16.
  const DensityRequest request{static_cast<float>(static_cast<std::int32_t>(cell_size)),
                               columns,
                               rows,
                               sub_grid,
                               reserved,
                               self,
                               mask};
  // The request is built before the space is taken, which keeps the conversions out of the time it
  // is held.
  const SpaceHold held(space);
  if (!held) return Push(t, kUnknownSpaceNumber);
  std::array<std::uint32_t, 2> point{};
  const std::uint32_t code = held->FindDensestPoint(point, request);
  if (code == space_codes::kOk) WriteWords(t, out, point);
  return PushCode(t, code);
}

// A script pointer kept by an evaluator job, translated again when its area is written.
class RowPointers final : public ScriptPointers {
 public:
  // Holds the calling thread by reference. A row makes it as a local, so a service may use it
  // during the call but must not keep it for later.
  explicit RowPointers(CThread& thread) : thread_(thread) {}
  // The pointer is translated afresh on each call, so a job started by an earlier instruction
  // writes to where the script's memory is now, not to where it was then.
  std::span<std::uint8_t> Take(std::uint32_t pointer, std::uint64_t bytes) override {
    const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread_);
    // This test has to come before first(), which requires that bytes does not exceed the size of
    // the span.
    if (bytes > memory.size()) ReportInvalidPointer(pointer, thread_);
    return memory.first(static_cast<std::size_t>(bytes));
  }

 private:
  CThread& thread_;
};

// Copies a full record, so the caller must pass at least sizeof(UnitRecord) bytes;
// SetEvaluatorUnitRow reserves exactly that many.
UnitRecord ReadRecord(std::span<const std::uint8_t> bytes) {
  UnitRecord record{};
  std::memcpy(record.data(), bytes.data(), sizeof record);
  return record;
}

// The one row here that pushes nothing, so a script must not pop a result after it. On failure the
// id word is left unchanged, and that is the script's only sign.
std::uint32_t CreateEvaluatorThreadRow(CThread& t) {
  const auto [id] = PopFieldArguments<OutArea>(t);
  const std::span<std::uint8_t> out = id.Reserve(4, t);
  std::uint32_t new_id = 0;
  if (CreateEvaluatorThread(new_id) == 0) PutWords(out, {&new_id, 1});
  return kHandlerNext;
}

std::uint32_t StopEvaluatorThreadRow(CThread& t) {
  const auto [evaluator] = PopFieldArguments<Word>(t);
  return Push(t, StopEvaluatorThread(evaluator));
}

std::uint32_t SetEvaluatorGroupCountRow(CThread& t) {
  const auto [evaluator, count] = PopFieldArguments<Word, Int>(t);
  return Push(t, SetEvaluatorGroupCount(evaluator, count));
}

// The 4 result bytes are reserved before the service is asked, so a bad pointer ends the script
// first. The pointers object lets the service write areas that a job remembered from an earlier
// instruction.
std::uint32_t GetEvaluatorResultRow(CThread& t) {
  const auto [result, evaluator] = PopFieldArguments<OutArea, Word>(t);
  const std::span<std::uint8_t> out = result.Reserve(4, t);
  RowPointers pointers(t);
  std::uint32_t value = 0;
  const std::uint32_t number = GetEvaluatorResult(value, evaluator, pointers);
  if (number == 0) PutWords(out, {&value, 1});
  return Push(t, number);
}

// Takes a copy of every unit record and hands the copies to the service, so a job that runs on
// does not read script memory that may change meanwhile.
std::uint32_t SetEvaluatorUnitsRow(CThread& t) {
  const auto [evaluator, manager, count, records, asynchronous] =
      PopFieldArguments<Word, Word, Word, OutArea, Word>(t);
  std::vector<UnitRecord> copies;
  // A bad count reads nothing: the service answers it.
  if (count >= 1 && count <= kMaxEvaluatorUnits) {
    // Relies on a UnitRecord being 2100 bytes, as the bytes are copied straight over the vector: 3
    // units are 6300 bytes. The count is widened first so that the product is formed in 64 bits.
    const std::span<std::uint8_t> bytes = records.Reserve(std::uint64_t{count} * 2100, t);
    copies.resize(count);
    std::memcpy(copies.data(), bytes.data(), bytes.size());
  }
  RowPointers pointers(t);
  // With a count out of range the vector is still empty here, while the count is passed as the
  // script gave it. The service must therefore test the count before using the records.
  return Push(t, SetEvaluatorUnits(evaluator, manager, count, std::move(copies), asynchronous != 0,
                                   pointers));
}

// Passes the two script pointers on as numbers, not as memory, since the actions may be written
// long after this row has ended. The service takes the evaluator first, while the script gives it
// third.
std::uint32_t StartEvaluationRow(CThread& t) {
  const auto [candidates, count, evaluator, index, maximum] =
      PopFieldArguments<Word, Word, Word, Word, Word>(t);
  // The pointers are checked now and translated again when the actions are written.
  TranslatePointer(candidates, t);
  TranslatePointer(count, t);
  RowPointers pointers(t);
  return Push(t, StartEvaluation(evaluator, candidates, count, index, maximum, pointers));
}

std::uint32_t SetEvaluatorFieldRow(CThread& t) {
  const auto [evaluator, manager] = PopFieldArguments<Word, Word>(t);
  return Push(t, SetEvaluatorField(evaluator, manager));
}

// The record is copied before the service is called, so a short area ends the script with the
// evaluator's unit unchanged. Any nonzero word counts as true for both switches.
std::uint32_t SetEvaluatorUnitRow(CThread& t) {
  const auto [evaluator, index, record, rebuild, asynchronous] =
      PopFieldArguments<Word, Word, OutArea, Word, Word>(t);
  const UnitRecord copy = ReadRecord(record.Reserve(sizeof(UnitRecord), t));
  RowPointers pointers(t);
  return Push(t,
              SetEvaluatorUnit(evaluator, index, copy, rebuild != 0, asynchronous != 0, pointers));
}

// The record goes through a local copy, and script memory is reserved and written only when the
// service answers 0. A failed read leaves the script's record as it was.
std::uint32_t GetEvaluatorUnitRow(CThread& t) {
  const auto [record, evaluator, index] = PopFieldArguments<OutArea, Word, Word>(t);
  UnitRecord copy{};
  const std::uint32_t number = GetEvaluatorUnit(copy, evaluator, index);
  if (number == 0) {
    const std::span<std::uint8_t> out = record.Reserve(sizeof copy, t);
    std::memcpy(out.data(), copy.data(), sizeof copy);
  }
  return Push(t, number);
}

// The array size must equal the number of rows. Too many do not compile, but too few leave zeroed
// rows at the end, which registration would store under sub-number 0x00 in place of
// CREATE_FIELD_MANAGER. A sub-number used twice would silently keep the later handler.
constexpr std::array<EvaluationInstruction, 58> kRows = {{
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
    {0x40, "CREATE_SPACE_MANAGER", CreateSpaceManagerRow},
    {0x41, "DELETE_SPACE_MANAGER", DeleteSpaceManagerRow},
    {0x60, "CREATE_SPACE_OBJECT", CreateObjectRow},
    {0x61, "DELETE_SPACE_OBJECT", DeleteObjectRow},
    {0x62, "SET_SPACE_OBJECT_ATTRIBUTE", SetObjectAttributeRow},
    {0x63, "GET_SPACE_OBJECT_ATTRIBUTE", GetObjectAttributeRow},
    {0x64, "SET_SPACE_OBJECT_POSITION", SetObjectPositionRow},
    {0x65, "GET_SPACE_OBJECT_POSITION", GetObjectVectorRow<&DCTELgclSpcMngr::GetObjectPosition>},
    {0x66, "SET_SPACE_OBJECT_DIRECTION", SetObjectDirectionRow},
    {0x67, "GET_SPACE_OBJECT_DIRECTION", GetObjectVectorRow<&DCTELgclSpcMngr::GetObjectDirection>},
    {0x68, "ATTACH_SPACE_OBJECT", AttachObjectRow},
    {0x69, "GET_SPACE_OBJECT_PARENT", GetObjectParentRow},
    {0x6A, "LIST_SPACE_OBJECT_CHILDREN", ListObjectChildrenRow},
    {0x70, "IS_SPACE_PATH_CLEAR", IsPathClearRow},
    {0x71, "SWEEP_SPACE_OBJECT", SweepToPointRow},
    {0x72, "PLAN_SPACE_PATH", PlanPathRow},
    {0x74, "OBJECTS_NEAR_NEXT_POSITION", ObjectsNearNextPositionRow},
    {0x75, "OBJECTS_NEAR_POINT", ObjectsNearPointRow},
    {0x78, "LIST_SPACE_OBJECTS_BY_DISTANCE", ListObjectsByDistanceRow},
    {0x79, "SPACE_DIRECTION_BETWEEN_OBJECTS", DirectionBetweenObjectsRow},
    {0x7A, "SPACE_DIRECTION_TO_POINT", DirectionToPointRow},
    {0x7B, "FIND_DENSEST_POINT", FindDensestPointRow},
    {0x80, "CREATE_EVALUATOR_THREAD", CreateEvaluatorThreadRow},
    {0x81, "STOP_EVALUATOR_THREAD", StopEvaluatorThreadRow},
    {0x84, "SET_EVALUATOR_GROUP_COUNT", SetEvaluatorGroupCountRow},
    {0x87, "GET_EVALUATOR_RESULT", GetEvaluatorResultRow},
    {0x88, "SET_EVALUATOR_UNITS", SetEvaluatorUnitsRow},
    {0x8A, "START_EVALUATION", StartEvaluationRow},
    {0x8C, "SET_EVALUATOR_FIELD", SetEvaluatorFieldRow},
    {0x8D, "SET_EVALUATOR_UNIT", SetEvaluatorUnitRow},
    {0x8E, "GET_EVALUATOR_UNIT", GetEvaluatorUnitRow},
    {0xC0, "CREATE_WORLD_MAP", CreateWorldMapRow},
    {0xC1, "DELETE_WORLD_MAP", DeleteWorldMapRow},
    {0xC2, "CLEAR_WORLD_MAP", ClearWorldMapRow},
    {0xC4, "SET_WORLD_MAP_NODE", SetWorldMapNodeRow},
    {0xC5, "DELETE_WORLD_MAP_NODE", DeleteWorldMapNodeRow},
    {0xC6, "SET_WORLD_MAP_LINK", SetWorldMapLinkRow},
    {0xC7, "DELETE_WORLD_MAP_LINK", DeleteWorldMapLinkRow},
    {0xC8, "FIND_WORLD_MAP_ROUTE", FindWorldMapRouteRow},
}};

}  // namespace

// The view stays valid for the whole run, as kRows has static storage.
std::span<const EvaluationInstruction> EvaluationInstructions() { return kRows; }

void RegisterEvaluationInstructions() {
  // The pointer is dereferenced at once, so the group's table has to be available when this is
  // called.
  InstructionTable& table = *GroupInstructionTable(0xD0);
  // Writes just the entries that kRows names; the other sub-numbers of the group keep whatever
  // handler they had. Running it again stores the same handlers.
  for (const EvaluationInstruction& row : kRows) table[row.sub] = row.handler;
}

}  // namespace kve
