// The numbered locks that scripts and engine services use: the five engine locks made at
// start-up (display-object pools, redraw requests, sound services, global script memory, shared
// script memory) and the locks that scripts create. Both live in the lock registries among the
// engine-wide objects; without them (before start-up) engine locks do nothing and every
// script-lock operation gives -1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/threads/exclusion_control.h"

namespace kve {

enum class EngineLock : std::uint32_t {
  kDisplayObjectPools = 0,
  kRedrawRequests = 1,
  kSoundServices = 2,
  kGlobalScriptMemory = 3,
  kSharedScriptMemory = 4,
};
inline constexpr std::uint32_t kEngineLockCount = 5;

void CreateEngineLocks();
void DestroyEngineLocks();
void LockEngineLock(EngineLock lock);
void UnlockEngineLock(EngineLock lock);

// Holds an engine lock for its scope, so that a fatal error thrown while it is held (which leaves
// the handler by an exception) gives it back.
class EngineLockGuard {
 public:
  explicit EngineLockGuard(EngineLock lock) : lock_(lock) { LockEngineLock(lock_); }
  ~EngineLockGuard() { UnlockEngineLock(lock_); }
  EngineLockGuard(const EngineLockGuard&) = delete;
  EngineLockGuard& operator=(const EngineLockGuard&) = delete;

 private:
  EngineLock lock_;
};

// Script locks. Results: 0 done; 1 no lock has the id; 2 another thread holds it; 3 it is not
// held; 4 still in use; -1 anything else. Locks are owned per operating-system thread, so a
// fatal error in a VM thread (they all run on the main thread) does not give them back.
std::uint32_t CreateScriptLock();
std::int32_t DestroyScriptLock(std::uint32_t id);
std::int32_t TryLockScriptLock(std::uint32_t id);
std::int32_t LockScriptLock(std::uint32_t id);
std::int32_t UnlockScriptLock(std::uint32_t id);
// The script locks the calling operating-system thread holds.
std::vector<HeldLock> GetHeldScriptLocks();
// Gives back every script lock the calling operating-system thread holds beyond those kept; the
// number of unlocks.
std::uint32_t ReleaseHeldScriptLocks(const std::vector<HeldLock>& kept = {});

}  // namespace kve
