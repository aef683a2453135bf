/*
 * Keeps one IndexedDataTable for each list id and passes slot operations on to it. Each operation
 * but Create and DeleteAll finds the table first and gives kNoSuchStringList without one. Failures
 * of the table itself are turned into the string-list codes, so its own codes don't reach the
 * caller.
 */
#include "instructions/data_stores/string_lists.h"

#include <algorithm>

#include "interpreter/services/script_data_stores.h"

namespace kve {
namespace {

constexpr std::uint32_t kMinCapacity = 2;

}  // namespace

// The pointer leads into a list node, which stays in place until its list is deleted.
IndexedDataTable* StringLists::Find(std::uint32_t id) {
  const auto it =
      std::find_if(lists_.begin(), lists_.end(), [id](const List& list) { return list.id == id; });
  return it != lists_.end() ? &it->table : nullptr;
}

const IndexedDataTable* StringLists::Find(std::uint32_t id) const {
  return const_cast<StringLists*>(this)->Find(id);
}

ResultCode StringLists::Create(std::uint32_t& id, std::uint32_t capacity) {
  if (capacity < kMinCapacity) return kStringListCapacityRefused;
  // The table goes into the list first and is set up there, so Init works on the stored object and
  // not on a temporary.
  lists_.push_front({++last_id_, IndexedDataTable()});
  lists_.front().table.Init(capacity);
  id = last_id_;
  return kResultOk;
}

ResultCode StringLists::Delete(std::uint32_t id) {
  const auto it =
      std::find_if(lists_.begin(), lists_.end(), [id](const List& list) { return list.id == id; });
  if (it == lists_.end()) return kNoSuchStringList;
  lists_.erase(it);
  return kResultOk;
}

ResultCode StringLists::Entries(std::vector<IndexedDataTable::UsedSlot>& entries,
                                std::uint32_t id) const {
  const IndexedDataTable* table = Find(id);
  if (table == nullptr) return kNoSuchStringList;
  entries = table->ListUsed();
  return kResultOk;
}

ResultCode StringLists::Get(std::span<std::uint8_t> out, std::uint32_t& size, std::uint32_t id,
                            std::uint32_t index) const {
  const IndexedDataTable* table = Find(id);
  if (table == nullptr) return kNoSuchStringList;
  // Whatever the table's reason for failing, the caller sees the one code for a missing entry.
  return table->Get(out, size, index) == kResultOk ? kResultOk : kNoStringListEntry;
}

ResultCode StringLists::Remove(std::uint32_t id, std::uint32_t index) {
  IndexedDataTable* table = Find(id);
  if (table == nullptr) return kNoSuchStringList;
  return table->Clear(index) == kResultOk ? kResultOk : kNoStringListEntry;
}

ResultCode StringLists::Put(std::uint32_t* out_index, std::uint32_t id, std::uint32_t index,
                            std::span<const std::uint8_t> data) {
  IndexedDataTable* table = Find(id);
  if (table == nullptr) return kNoSuchStringList;
  // Empty data is refused before the table is asked, so no slot is filled with nothing through
  // here.
  if (data.empty()) return kStringListEntryRefused;
  std::uint32_t chosen = index;
  // The caller's pointer chooses the way: with out_index, Add works on a copy of the index and may
  // change it; without, Set uses the index as given.
  const ResultCode code = out_index != nullptr ? table->Add(chosen, data) : table->Set(index, data);
  if (code != kResultOk) return kStringListEntryRefused;
  // Written only after success, so a refused entry leaves the caller's value alone.
  if (out_index != nullptr) *out_index = chosen;
  return kResultOk;
}

void StringLists::DeleteAll() {
  lists_.clear();
  // An id from before can name a different list from now on, so callers must drop the ids they
  // hold.
  last_id_ = 0;
}

}  // namespace kve
