/*
 * Keeps numbered locks as shared records in a vector and works on them by id. Calls that take an
 * id look the record up under registry_lock_, but Lock lets go of that lock before it waits on the
 * record's own section. use_count tells DestroyLock whether a lock is busy, and hold_count tells
 * how many entries its holder has. GetHeldByCaller takes a snapshot that ReleaseAllHeld can be
 * given later, to drop the entries gained since.
 */
#include "foundation/threads/exclusion_control.h"

#include <algorithm>
#include <atomic>

namespace kve {
namespace {

constinit std::atomic<std::uint32_t> g_next_lock_id{1};

}  // namespace

// Records are shared: a thread on its way into a lock keeps the record alive even when a forced
// DestroyLock removes it from the registry meanwhile.
struct DCExclusionControl::Record {
  explicit Record(std::uint32_t record_id) : id(record_id) {}
  const std::uint32_t id;
  std::atomic<std::int32_t> use_count{0};  // holders and waiters
  // Entries of the holder; only the holder changes it, others only read it.
  std::atomic<std::int32_t> hold_count{0};
  platform::RecursiveMutex section{4000};
};

DCExclusionControl::DCExclusionControl() = default;

DCExclusionControl::~DCExclusionControl() {
  const platform::RecursiveMutexHold scope(registry_lock_);
  records_.clear();
}

std::shared_ptr<DCExclusionControl::Record> DCExclusionControl::Find(std::uint32_t id) const {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [id](const std::shared_ptr<Record>& record) { return record->id == id; });
  return it == records_.end() ? nullptr : *it;
}

std::uint32_t DCExclusionControl::CreateLock() {
  // The id is drawn before the registry lock is taken, so two threads creating at once may append
  // out of id order; Find does not rely on that order.
  auto record = std::make_shared<Record>(g_next_lock_id.fetch_add(1, std::memory_order_relaxed));
  const platform::RecursiveMutexHold scope(registry_lock_);
  records_.push_back(record);
  return record->id;
}

ResultCode DCExclusionControl::Lock(std::uint32_t id) {
  std::shared_ptr<Record> record;
  {
    const platform::RecursiveMutexHold scope(registry_lock_);
    record = Find(id);
    if (!record) return kExclusionUnknownId;
    // Counted before the wait and under the registry lock, so an unforced DestroyLock already sees
    // the waiter. Two entries of a holder plus one waiter make 3.
    record->use_count.fetch_add(1, std::memory_order_relaxed);
  }
  // Never wait while holding the registry lock: other threads must be able to release this lock.
  record->section.Lock();
  record->hold_count.fetch_add(1, std::memory_order_relaxed);
  return kResultOk;
}

ResultCode DCExclusionControl::TryLock(std::uint32_t id) {
  const platform::RecursiveMutexHold scope(registry_lock_);
  std::shared_ptr<Record> record = Find(id);
  if (!record) return kExclusionUnknownId;
  // The registry lock can stay held here because this attempt does not wait; counting only after
  // success leaves nothing to undo.
  if (!record->section.TryLock()) return kExclusionHeldByOther;
  record->use_count.fetch_add(1, std::memory_order_relaxed);
  record->hold_count.fetch_add(1, std::memory_order_relaxed);
  return kResultOk;
}

ResultCode DCExclusionControl::Unlock(std::uint32_t id) {
  const platform::RecursiveMutexHold scope(registry_lock_);
  std::shared_ptr<Record> record = Find(id);
  if (!record) return kExclusionUnknownId;
  if (record->hold_count.load(std::memory_order_relaxed) < 1) return kExclusionNotHeld;
  if (!record->section.IsHeldByCaller()) return kExclusionHeldByOther;
  // Lowered while the section is still held: once it is free, a waiter in Lock may add its own
  // entry.
  record->hold_count.fetch_sub(1, std::memory_order_relaxed);
  record->section.Unlock();
  record->use_count.fetch_sub(1, std::memory_order_relaxed);
  return kResultOk;
}

ResultCode DCExclusionControl::DestroyLock(std::uint32_t id, std::uint32_t force) {
  const platform::RecursiveMutexHold scope(registry_lock_);
  auto it = std::find_if(records_.begin(), records_.end(),
                         [id](const std::shared_ptr<Record>& record) { return record->id == id; });
  if (it == records_.end()) return kExclusionUnknownId;
  if ((*it)->use_count.load(std::memory_order_relaxed) > 0 && force == 0) return kExclusionInUse;
  records_.erase(it);
  return kResultOk;
}

std::vector<HeldLock> DCExclusionControl::GetHeldByCaller() const {
  const platform::RecursiveMutexHold scope(registry_lock_);
  std::vector<HeldLock> held;
  for (const std::shared_ptr<Record>& record : records_) {
    if (record->section.IsHeldByCaller()) {
      held.push_back({record->id, record->hold_count.load(std::memory_order_relaxed)});
    }
  }
  return held;
}

std::uint32_t DCExclusionControl::ReleaseAllHeld(const std::vector<HeldLock>& kept) {
  const platform::RecursiveMutexHold scope(registry_lock_);
  std::uint32_t released = 0;
  for (const std::shared_ptr<Record>& record : records_) {
    const auto keep = std::find_if(kept.begin(), kept.end(),
                                   [&](const HeldLock& held) { return held.id == record->id; });
    const std::int32_t floor = keep != kept.end() ? keep->count : 0;
    // Unlock enters registry_lock_ again, which works because it is re-entrant, and leaves
    // records_ unchanged, so the outer loop stays valid. With 3 entries and 1 kept, this runs
    // twice. For a lock held by another thread, Unlock fails at once and ends the loop.
    while (record->hold_count.load(std::memory_order_relaxed) > floor &&
           Unlock(record->id) == kResultOk) {
      ++released;
    }
  }
  return released;
}

}  // namespace kve
