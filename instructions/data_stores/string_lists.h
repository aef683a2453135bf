// The string lists: numbered slots of byte strings (each slot a copy of the bytes a script gave)
// under numeric ids, newest list first. The first list after start, or after DeleteAll, gets id
// 1. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <vector>

#include "foundation/containers/indexed_data_table.h"
#include "foundation/engine/result_code.h"

namespace kve {

class StringLists {
 public:
  // Codes as the string-list operations of the script data stores give them.
  ResultCode Create(std::uint32_t& id, std::uint32_t capacity);
  ResultCode Delete(std::uint32_t id);
  ResultCode Entries(std::vector<IndexedDataTable::UsedSlot>& entries, std::uint32_t id) const;
  ResultCode Get(std::span<std::uint8_t> out, std::uint32_t& size, std::uint32_t id,
                 std::uint32_t index) const;
  ResultCode Remove(std::uint32_t id, std::uint32_t index);
  ResultCode Put(std::uint32_t* out_index, std::uint32_t id, std::uint32_t index,
                 std::span<const std::uint8_t> data);
  void DeleteAll();

 private:
  struct List {
    std::uint32_t id;
    IndexedDataTable table;
  };
  IndexedDataTable* Find(std::uint32_t id);
  const IndexedDataTable* Find(std::uint32_t id) const;

  std::uint32_t last_id_ = 0;
  std::list<List> lists_;  // newest first
};

}  // namespace kve
