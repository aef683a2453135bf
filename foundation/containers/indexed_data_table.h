// A table of numbered slots, each holding its own copy of a data block. The table's capacity
// doubles on demand when a slot beyond it is set; an index that doubling a 32-bit capacity can
// never reach is refused. The engine's string-list objects are built on it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

class IndexedDataTable {
 public:
  static constexpr ResultCode kNoData = 0x80000001;
  // Out of range or empty (Get, Clear), or beyond any capacity the table can grow to (Set).
  static constexpr ResultCode kNoSlot = 0x80000002;

  struct UsedSlot {
    std::uint32_t index;
    std::uint32_t size;
    bool operator==(const UsedSlot&) const = default;
  };

  IndexedDataTable() { Init(0); }

  // Makes the table empty with the given capacity (32 for 0).
  void Init(std::uint32_t capacity);
  // Stores a copy of data in the slot, replacing what it held; grows the capacity to reach it.
  ResultCode Set(std::uint32_t index, std::span<const std::uint8_t> data);
  // Sets the first empty slot, or the slot at the capacity when none is empty.
  ResultCode Add(std::uint32_t& index, std::span<const std::uint8_t> data);
  // Reports the slot's size and copies as much of its data as out holds.
  ResultCode Get(std::span<std::uint8_t> out, std::uint32_t& size, std::uint32_t index) const;
  ResultCode Clear(std::uint32_t index);
  std::vector<UsedSlot> ListUsed() const;
  // Frees every slot; the table is then as freshly made.
  void Destroy() { Init(0); }

  std::uint32_t capacity() const { return capacity_; }

 private:
  std::uint32_t capacity_ = 0;
  // Only occupied slots are held, so a far index costs no memory for the slots before it.
  std::map<std::uint32_t, std::vector<std::uint8_t>> slots_;
  // Every slot below this index is occupied.
  std::uint32_t lowest_maybe_free_ = 0;
};

}  // namespace kve
