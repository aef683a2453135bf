/*
 * Maps engine locks and script locks onto two separate DCExclusionControl registries, looked up
 * again on each call. CreateEngineLocks stores the ids that LockEngineLock and UnlockEngineLock
 * later use, so it has to run before engine locks have an effect. Script-lock calls pass the
 * script's id straight to the registry and turn its ResultCode into a small signed number.
 */
#include "interpreter/services/script_locks.h"

#include "foundation/engine/engine_objects.h"
#include "foundation/threads/exclusion_control.h"

namespace kve {
namespace {

// Indexed by the EngineLock value, so kSoundServices uses element 2. An id of 0 means no lock, as
// before CreateEngineLocks and after DestroyEngineLocks.
std::array<std::uint32_t, kEngineLockCount> g_engine_lock_ids{};

DCExclusionControl* Registry(EngineObject place) {
  return EngineObjects::Instance().Get<DCExclusionControl>(place);
}

// A code without a case gives -1, the same as an absent registry.
std::int32_t ToScriptResult(ResultCode code) {
  switch (code) {
    case kResultOk:
      return 0;
    case kExclusionUnknownId:
      return 1;
    case kExclusionHeldByOther:
      return 2;
    case kExclusionNotHeld:
      return 3;
    case kExclusionInUse:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

void CreateEngineLocks() {
  DCExclusionControl* registry = Registry(EngineObject::kEngineLocks);
  if (registry == nullptr) return;
  for (std::uint32_t& id : g_engine_lock_ids) id = registry->CreateLock();
}

void DestroyEngineLocks() {
  DCExclusionControl* registry = Registry(EngineObject::kEngineLocks);
  for (std::uint32_t& id : g_engine_lock_ids) {
    if (registry != nullptr && id != 0) registry->DestroyLock(id, 1);
    // Cleared even without a registry, so later lock, unlock and destroy calls skip this entry.
    id = 0;
  }
}

void LockEngineLock(EngineLock lock) {
  // The value is used as an index unchecked, so it must be one of the named EngineLock values.
  const std::uint32_t id = g_engine_lock_ids[static_cast<std::uint32_t>(lock)];
  DCExclusionControl* registry = Registry(EngineObject::kEngineLocks);
  if (registry != nullptr && id != 0) registry->Lock(id);
}

void UnlockEngineLock(EngineLock lock) {
  const std::uint32_t id = g_engine_lock_ids[static_cast<std::uint32_t>(lock)];
  DCExclusionControl* registry = Registry(EngineObject::kEngineLocks);
  if (registry != nullptr && id != 0) registry->Unlock(id);
}

std::uint32_t CreateScriptLock() {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  // An absent registry gives 0 here rather than -1, as the result is an unsigned id.
  return registry != nullptr ? registry->CreateLock() : 0;
}

std::int32_t DestroyScriptLock(std::uint32_t id) {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? ToScriptResult(registry->DestroyLock(id, 0)) : -1;
}

std::int32_t TryLockScriptLock(std::uint32_t id) {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? ToScriptResult(registry->TryLock(id)) : -1;
}

std::int32_t LockScriptLock(std::uint32_t id) {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? ToScriptResult(registry->Lock(id)) : -1;
}

std::int32_t UnlockScriptLock(std::uint32_t id) {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? ToScriptResult(registry->Unlock(id)) : -1;
}

std::vector<HeldLock> GetHeldScriptLocks() {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? registry->GetHeldByCaller() : std::vector<HeldLock>();
}

// Passing an earlier result of GetHeldScriptLocks as kept gives back only what the thread has
// taken since.
std::uint32_t ReleaseHeldScriptLocks(const std::vector<HeldLock>& kept) {
  DCExclusionControl* registry = Registry(EngineObject::kScriptLocks);
  return registry != nullptr ? registry->ReleaseAllHeld(kept) : 0;
}

}  // namespace kve
