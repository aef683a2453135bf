// The stores in which scripts keep data outside their own memory: the message history (the last
// messages a game has shown, with their fields, newest first), the data queues (lists of
// fixed-size records under numeric ids, newest first, dropping the oldest beyond their capacity)
// and the string lists (numbered slots of byte strings under numeric ids). They belong to the
// service layer of the display instructions, which installs them at start-up; until then the
// history holds nothing and no data queue or string list exists. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/containers/indexed_data_table.h"
#include "foundation/engine/result_code.h"
#include "interpreter/services/history_record.h"

namespace kve {

// Results of the data-queue operations.
inline constexpr std::uint32_t kDataQueueOk = 0;
inline constexpr std::uint32_t kNoSuchDataQueue = 1;
// No record at the index; a capacity or record size of 0; a packing flag above 1.
inline constexpr std::uint32_t kDataQueueRefused = 2;

// Results of the string-list operations.
inline constexpr ResultCode kStringListCapacityRefused = 0x80000001;
inline constexpr ResultCode kNoSuchStringList = 0x80000002;
// An empty entry to store, or an index no capacity can reach.
inline constexpr ResultCode kStringListEntryRefused = 0x80000003;
// An index not below the capacity, or a free entry.
inline constexpr ResultCode kNoStringListEntry = 0x80000004;

class ScriptDataStores {
 public:
  virtual ~ScriptDataStores() = default;

  // Message history. Index 0 is the newest record.
  // Frees every record; the history then holds at most capacity records.
  virtual void ResetHistory(std::uint32_t capacity) { (void)capacity; }
  virtual std::uint32_t GetHistoryCount() { return 0; }
  // Adds the record as the newest, dropping the oldest when the history is full. 0, or the code
  // of CheckHistoryRecord (nothing added).
  virtual ResultCode AddHistoryRecord(const HistoryRecord& record) {
    return CheckHistoryRecord(record);
  }
  // The same for a record in the history-record form.
  virtual ResultCode AddHistoryRecordFromBlock(
      std::span<const std::uint8_t, kHistoryBlockSize> block) {
    return AddHistoryRecord(ReadHistoryBlock(block));
  }
  // Writes record index in the history-record form (WriteHistoryBlock): 1, or 0 with out
  // untouched when there is no such record.
  virtual std::uint32_t GetHistoryRecord(std::span<std::uint8_t> out, std::uint32_t index,
                                         bool with_reading_list) {
    (void)out, (void)index, (void)with_reading_list;
    return 0;
  }

  // Data queues. A new queue's id goes to id.
  virtual std::uint32_t CreateDataQueue(std::uint32_t& id, std::uint32_t capacity,
                                        std::uint32_t record_size) {
    (void)id, (void)capacity, (void)record_size;
    return kDataQueueRefused;
  }
  virtual std::uint32_t DeleteDataQueue(std::uint32_t id) {
    (void)id;
    return kNoSuchDataQueue;
  }
  virtual std::uint32_t GetDataQueueLength(std::uint32_t& count, std::uint32_t id) {
    (void)count, (void)id;
    return kNoSuchDataQueue;
  }
  // The bytes of one record of the queue (what a push copies and a read writes).
  virtual std::uint32_t GetDataQueueRecordSize(std::uint32_t& size, std::uint32_t id) {
    (void)size, (void)id;
    return kNoSuchDataQueue;
  }
  // record holds the queue's record size.
  virtual std::uint32_t PushDataQueueRecord(std::uint32_t id,
                                            std::span<const std::uint8_t> record) {
    (void)id, (void)record;
    return kNoSuchDataQueue;
  }
  // out holds the queue's record size.
  virtual std::uint32_t ReadDataQueueRecord(std::span<std::uint8_t> out, std::uint32_t id,
                                            std::uint32_t index) {
    (void)out, (void)id, (void)index;
    return kNoSuchDataQueue;
  }
  // Removes up to count records from index first towards the oldest.
  virtual std::uint32_t RemoveDataQueueRecords(std::uint32_t id, std::uint32_t first,
                                               std::uint32_t count) {
    (void)id, (void)first, (void)count;
    return kNoSuchDataQueue;
  }
  // 1 packs the records pushed from now on, 0 stores them as they are.
  virtual std::uint32_t SetDataQueuePacking(std::uint32_t id, std::uint32_t flag) {
    (void)id, (void)flag;
    return kNoSuchDataQueue;
  }
  // Every queue goes; the ids go on counting.
  virtual void DeleteAllDataQueues() {}

  // String lists. A new list of capacity entries (2 or more); its id goes to id.
  virtual ResultCode CreateStringList(std::uint32_t& id, std::uint32_t capacity) {
    (void)id, (void)capacity;
    return kStringListCapacityRefused;
  }
  virtual ResultCode DeleteStringList(std::uint32_t id) {
    (void)id;
    return kNoSuchStringList;
  }
  // The occupied entries as (index, size) in index order.
  virtual ResultCode GetStringListEntries(std::vector<IndexedDataTable::UsedSlot>& entries,
                                          std::uint32_t id) {
    (void)entries, (void)id;
    return kNoSuchStringList;
  }
  // The entry's size, and as much of its bytes as out holds.
  virtual ResultCode GetStringListEntry(std::span<std::uint8_t> out, std::uint32_t& size,
                                        std::uint32_t id, std::uint32_t index) {
    (void)out, (void)size, (void)id, (void)index;
    return kNoSuchStringList;
  }
  virtual ResultCode RemoveStringListEntry(std::uint32_t id, std::uint32_t index) {
    (void)id, (void)index;
    return kNoSuchStringList;
  }
  // With out_index null, a copy of data goes to entry index (the capacity doubling until it
  // reaches it); otherwise to the lowest free entry (or the one at the capacity), whose index
  // goes to *out_index.
  virtual ResultCode PutStringListEntry(std::uint32_t* out_index, std::uint32_t id,
                                        std::uint32_t index, std::span<const std::uint8_t> data) {
    (void)out_index, (void)id, (void)index, (void)data;
    return kNoSuchStringList;
  }
  // Every list goes; the next list gets id 1.
  virtual void DeleteAllStringLists() {}
};

// What a script restart and shutdown do to the stores: the history emptied with capacity 0,
// then every data queue and every string list deleted.
void ResetScriptDataStores();

// The installed stores; the empty ones above until some are installed (null restores them).
ScriptDataStores& DataStores();
void SetScriptDataStores(ScriptDataStores* stores);

}  // namespace kve
