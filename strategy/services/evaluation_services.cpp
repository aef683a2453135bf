/*
 * Owns the field managers behind the scripts' ids, translates result codes and brings the
 * evaluation services up and down. The evaluator services call back into it, for FindFieldManager
 * when a script names a manager and for TranslateEvaluatorResult on each evaluator code.
 */
#include "strategy/services/evaluation_services.h"

#include <algorithm>
#include <list>
#include <memory>

#include "strategy/fields/field_angles.h"
#include "strategy/fields/grid_field_manager.h"
#include "strategy/services/evaluator_services.h"
#include "strategy/services/space_services.h"

namespace kve {
namespace {

struct FieldManagerEntry {
  std::uint32_t id;
  std::unique_ptr<DCTELgclFldMngr> manager;
};

// The newest entry first.
std::list<FieldManagerEntry> field_managers;
std::uint32_t next_field_manager_id = 0;

struct Translation {
  std::uint32_t code;
  std::uint32_t number;
};
constexpr Translation kTranslations[] = {
    {0, 0},
    {1, 29},
    {0x80000000, 1},
    {0x80000001, 2},
    {0x80000002, 3},
    {0x80000003, 4},
    {0x80000004, 5},
    {0x80000005, 6},
    {0x80000006, 7},
    {0x80000007, 8},
    {0x80000008, 9},
    {0x80000009, 10},
    {0x8000000A, 11},
    {0x8000000B, 12},
    {0x90000002, 16},
    {0x90000003, 17},
    {0xA0000000, 1},
    {0xA0000001, 18},
    {0xA0000002, 19},
    {0xA0000003, 20},
    {0xA0000004, 8},
    {0xA0000005, 21},
    {0xA0000006, 22},
    {0xA0000007, 24},
    {0xA0000008, 25},
    {0xA0000009, 26},
    {0xA000000A, 27},
    {0xA000000B, 28},
    {0xFFFFFFFE, 0xFFFFFFFE},
};

}  // namespace

// Different codes may share a number: 0x80000007 and 0xA0000004 both give 8. Only code 0 gives 0,
// and a code without a row gives 0xFFFFFFFF.
std::uint32_t TranslateEvaluatorResult(std::uint32_t code) {
  for (const Translation& t : kTranslations) {
    if (t.code == code) return t.number;
  }
  return 0xFFFFFFFF;
}

void InitEvaluationServices() {
  CreateRegistryLock();
  BuildAngleCache();
}

// Stopping the evaluators joins their threads, so no job is still running when the managers and
// the angle cache go.
void ShutdownEvaluationServices() {
  StopAllEvaluatorThreads();
  DeleteAllSpaceManagers();
  field_managers.clear();
  FreeAngleCache();
  DeleteRegistryLock();
}

std::uint32_t CreateFieldManager(std::uint32_t& id, std::uint32_t kind, std::int32_t height_units) {
  if (kind != 0) return 0;
  field_managers.push_front(
      {next_field_manager_id, std::make_unique<DCTELgclGrdFldMngr>(height_units)});
  // Ids aren't reused: after manager 0 is deleted, the next one created gets 1, so a stale id
  // finds nothing.
  id = next_field_manager_id++;
  return 1;
}

std::uint32_t DeleteFieldManager(std::uint32_t id) {
  const auto it = std::find_if(field_managers.begin(), field_managers.end(),
                               [id](const FieldManagerEntry& e) { return e.id == id; });
  if (it == field_managers.end()) return 0;
  field_managers.erase(it);
  return 1;
}

// The list keeps ownership; the pointer holds until DeleteFieldManager or shutdown removes the
// entry.
DCTELgclFldMngr* FindFieldManager(std::uint32_t id) {
  for (FieldManagerEntry& e : field_managers) {
    if (e.id == id) return e.manager.get();
  }
  return nullptr;
}

}  // namespace kve
