/*
 * Keeps the occupied slots in an ordered map beside a capacity number that bounds the indexes but
 * allocates nothing. Add looks for the first gap and hands it to Set, and Clear lowers the index
 * from which the next Add searches.
 */
#include "foundation/containers/indexed_data_table.h"

#include <algorithm>
#include <cstring>

namespace kve {

void IndexedDataTable::Init(std::uint32_t capacity) {
  slots_.clear();
  capacity_ = capacity == 0 ? 32 : capacity;
  lowest_maybe_free_ = 0;
}

ResultCode IndexedDataTable::Set(std::uint32_t index, std::span<const std::uint8_t> data) {
  if (data.empty() || data.size() > 0xFFFFFFFFu) return kNoData;
  // Counting in 64 bits lets the doubling pass 2^32 instead of wrapping to 0 and looping forever.
  // From 32, index 100 gives 128; index 0x80000000 would need 2^32, so it is refused with the
  // capacity unchanged.
  std::uint64_t capacity = capacity_;
  while (index >= capacity) capacity *= 2;
  if (capacity > 0xFFFFFFFFu) return kNoSlot;
  capacity_ = static_cast<std::uint32_t>(capacity);
  slots_[index].assign(data.begin(), data.end());
  return kResultOk;
}

ResultCode IndexedDataTable::Add(std::uint32_t& index, std::span<const std::uint8_t> data) {
  std::uint32_t empty = lowest_maybe_free_;
  // Keys come in ascending order, so the walk stops at the first gap: with slots 0, 1 and 3, it
  // ends at 2.
  for (auto it = slots_.lower_bound(empty); it != slots_.end() && it->first == empty; ++it) ++empty;
  lowest_maybe_free_ = empty;
  const ResultCode result = Set(empty, data);
  if (result == kResultOk) index = empty;
  return result;
}

ResultCode IndexedDataTable::Get(std::span<std::uint8_t> out, std::uint32_t& size,
                                 std::uint32_t index) const {
  const auto slot = slots_.find(index);
  if (index >= capacity_ || slot == slots_.end()) return kNoSlot;
  size = static_cast<std::uint32_t>(slot->second.size());
  if (!out.empty()) {
    std::memcpy(out.data(), slot->second.data(), std::min(out.size(), slot->second.size()));
  }
  return kResultOk;
}

ResultCode IndexedDataTable::Clear(std::uint32_t index) {
  const auto slot = slots_.find(index);
  if (index >= capacity_ || slot == slots_.end()) return kNoSlot;
  slots_.erase(slot);
  lowest_maybe_free_ = std::min(lowest_maybe_free_, index);
  return kResultOk;
}

std::vector<IndexedDataTable::UsedSlot> IndexedDataTable::ListUsed() const {
  std::vector<UsedSlot> used;
  used.reserve(slots_.size());
  for (const auto& [index, data] : slots_) {
    used.push_back({index, static_cast<std::uint32_t>(data.size())});
  }
  return used;
}

}  // namespace kve
