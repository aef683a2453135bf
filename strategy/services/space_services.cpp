/*
 * Keeps the spaces in a linked list under a recursive registry lock and hands entries to threads
 * that work on them. LockSpaceManager finds an entry and counts itself as a user under the
 * registry lock, then waits for the entry's own lock outside it, so a busy space does not hold up
 * lookups of others. CreateRegistryLock has to run before threads share the list, because entering
 * does nothing while the lock does not exist.
 */
#include "strategy/services/space_services.h"

#include <atomic>
#include <memory>

#include "platform/system/sync.h"
#include "platform/system/time.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/space/space_manager.h"

namespace kve {

struct SpaceEntry {
  std::uint32_t id = 0;
  std::unique_ptr<DCTELgclSpcMngr> space;
  std::atomic<std::int32_t> users{0};
  platform::RecursiveMutex lock{4000};
  std::unique_ptr<SpaceEntry> next;
};

namespace {

constexpr std::uint32_t kSpinCount = 4000;
constexpr std::uint32_t kInUse = 23;

std::unique_ptr<platform::RecursiveMutex> registry_lock;
std::uint32_t outstanding = 0;

// The newest entry first.
std::unique_ptr<SpaceEntry> first_space;
std::uint32_t last_space_id = 0;

class RegistryHold {
 public:
  RegistryHold() { EnterRegistryLock(); }
  ~RegistryHold() { LeaveRegistryLock(); }
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
};

// The link that points to the entry with the id, or to the list's end.
std::unique_ptr<SpaceEntry>* FindLink(std::uint32_t id) {
  std::unique_ptr<SpaceEntry>* link = &first_space;
  while (*link && (*link)->id != id) link = &(*link)->next;
  return link;
}

std::unique_ptr<SpaceEntry> Unlink(std::unique_ptr<SpaceEntry>* link) {
  // Moving next out leaves the entry alone in its pointer, so destroying it does not take the rest
  // of the list along.
  std::unique_ptr<SpaceEntry> entry = std::move(*link);
  *link = std::move(entry->next);
  return entry;
}

}  // namespace

void CreateRegistryLock() {
  registry_lock = std::make_unique<platform::RecursiveMutex>(kSpinCount);
  outstanding = 0;
}

void DeleteRegistryLock() { registry_lock.reset(); }

void EnterRegistryLock() {
  if (!registry_lock) return;
  registry_lock->Lock();
  ++outstanding;
}

std::uint32_t LeaveRegistryLock() {
  // TryLock succeeds when the lock is free (outstanding is then 0) or already the caller's. In the
  // second case it adds an entry of its own, hence two unlocks: depth 2 goes to 3 and then to 1.
  if (!registry_lock || !registry_lock->TryLock()) return 0;
  std::uint32_t left = 0;
  if (outstanding >= 1) {
    --outstanding;
    registry_lock->Unlock();
    left = 1;
  }
  registry_lock->Unlock();
  return left;
}

std::uint32_t CreateSpaceManager(std::uint32_t& id) {
  RegistryHold hold;
  auto entry = std::make_unique<SpaceEntry>();
  entry->id = ++last_space_id;
  entry->space = std::make_unique<DCTELgclSpcMngr>();
  entry->next = std::move(first_space);
  first_space = std::move(entry);
  id = first_space->id;
  return 0;
}

std::uint32_t DeleteSpaceManager(std::uint32_t id) {
  RegistryHold hold;
  std::unique_ptr<SpaceEntry>* link = FindLink(id);
  if (!*link) return TranslateEvaluatorResult(space_codes::kUnknownSpace);
  // The count rises only under the registry lock, so a zero seen here holds until the entry is
  // unlinked.
  if ((*link)->users.load() > 0) return kInUse;
  Unlink(link);
  return 0;
}

void DeleteAllSpaceManagers() {
  for (;;) {
    {
      RegistryHold hold;
      if (!first_space) return;
      if (first_space->users.load() == 0) {
        Unlink(&first_space);
        continue;
      }
    }
    platform::SleepMilliseconds(1);
  }
}

SpaceEntry* LockSpaceManager(std::uint32_t id) {
  SpaceEntry* entry = nullptr;
  {
    RegistryHold hold;
    entry = FindLink(id)->get();
    if (entry == nullptr) return nullptr;
    entry->users.fetch_add(1);
  }
  entry->lock.Lock();
  return entry;
}

void UnlockSpaceManager(SpaceEntry* entry) {
  // The count drops last: at zero another thread may delete the entry together with its lock.
  entry->lock.Unlock();
  entry->users.fetch_sub(1);
}

DCTELgclSpcMngr& SpaceHold::operator*() const { return *entry_->space; }

}  // namespace kve
